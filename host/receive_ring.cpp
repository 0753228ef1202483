/*
 * Hands received bytes from one thread to another through a circular buffer in which equal indexes
 * mean empty, so one slot has to stay unused.
 */
#include "host/receive_ring.h"

namespace trimlex {

bool ReceiveRing::Push(uint8_t b) {
  std::function<void()> notify;
  {
    std::lock_guard lock(mutex_);
    if (tap_) tap_(b);
    // The slot at head_ is the unused one, so storing before the full test overwrites no unread
    // byte.
    ring_[static_cast<size_t>(head_)] = b;
    const int next = (head_ + 1) % kSize;
    if (next == tail_) return false;
    head_ = next;
    ++count_;
    // Copied here and called after the lock is released, so the callback may itself use the ring
    // without deadlock.
    notify = onPush_;
  }
  if (notify) notify();
  return true;
}

void ReceiveRing::SetOnPush(std::function<void()> onPush) {
  std::lock_guard lock(mutex_);
  onPush_ = std::move(onPush);
}

void ReceiveRing::SetTap(std::function<void(uint8_t)> tap) {
  std::lock_guard lock(mutex_);
  tap_ = std::move(tap);
}

bool ReceiveRing::DataWaiting() const {
  std::lock_guard lock(mutex_);
  return head_ != tail_;
}

bool ReceiveRing::ReadByte(uint8_t& b) {
  std::lock_guard lock(mutex_);
  if (head_ == tail_) {
    b = 0;
    return false;
  }
  b = ring_[static_cast<size_t>(tail_)];
  tail_ = (tail_ + 1) % kSize;
  --count_;
  return true;
}

void ReceiveRing::Flush() {
  std::lock_guard lock(mutex_);
  head_ = tail_;
  count_ = 0;
}

void ReceiveRing::ResetCounters() {
  std::lock_guard lock(mutex_);
  count_ = 0;
}

int ReceiveRing::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace trimlex
