#pragma once
// Where the Screen is shown. The terminal renderer pushes changed cells; the headless form
// shows nothing (tests read the Screen itself).

namespace trimlex {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // Brings the visible screen up to date with `screen` and clears its change marks. Does
  // nothing when nothing changed.
  virtual void Flush(Screen& screen) = 0;
};

class NullDisplay : public Display {
 public:
  void Flush(Screen& screen) override;
};

}  // namespace trimlex
