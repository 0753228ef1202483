#include "batch/log_serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "batch/exit_codes.h"
#include "host/escape.h"
#include "log/floor_copy.h"
#include "log/floor_page_data.h"
#include "log/floor_target.h"
#include "log/log_reader.h"
#include "log/log_settings.h"
#include "log/status_rows.h"
#include "log/traveller.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using prodlog::FloorPageSource;

// How often the page's figures are read again: a change shows within two of these at most.
constexpr auto kRefresh = 1s;
// A live page that saw no change is sent a comment this often, so that a proxy keeps it open
// and a page that went away is noticed.
constexpr auto kKeepAlive = 15s;
// Requests are GETs of a few hundred bytes: a body is refused past this.
constexpr size_t kLargestBody = 1024;
// Threads beyond the live pages, for the page's own resources and the figures.
constexpr int kSpareThreads = 4;
constexpr const char* kTokenCookie = "trimlex9_token";

// The page's JSON; a text of the log that is no UTF-8 has U+FFFD for its bad bytes, as in the
// JSON lines of the other commands.
std::string Dumped(const json& page) {
  return page.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The figures of the page, read again every kRefresh on a thread of their own; every live page
// is sent the same text, so that a database is asked once however many pages are open.
class PageFeed {
 public:
  PageFeed(std::string target, prodlog::PageOptions options)
      : target_(std::move(target)), options_(options) {}

  // One look at the log; the pages wake when the figures changed.
  void Refresh() {
    std::string problem;
    if (!source_) source_ = prodlog::OpenFloorPageSource(target_, problem);
    std::optional<json> data;
    if (source_) {
      data = prodlog::FloorPageData(*source_, prodlog::PageTimesAt(std::time(nullptr)), options_,
                                    problem);
      // The next look opens the log again: a server that went away is reconnected.
      if (!data) source_.reset();
    }
    json page =
        data ? std::move(*data)
             : json{{"tiles", json::array()}, {"lots", json::array()}, {"failures", json::array()}};
    page["source"] = target_;
    page["problem"] = data ? json(nullptr) : json(problem);
    page.erase("nowUtc");
    std::string figures = Dumped(page);
    page["nowMs"] = prodlog::EpochMs(std::chrono::system_clock::now());
    const std::lock_guard lock(guard_);
    if (figures == figures_ && text_) return;
    figures_ = std::move(figures);
    text_ = std::make_shared<const std::string>(Dumped(page));
    ++version_;
    changed_.notify_all();
  }

  // Reads the figures every kRefresh until Stop.
  void Run() {
    std::unique_lock lock(guard_);
    while (!stopping_) {
      lock.unlock();
      Refresh();
      lock.lock();
      changed_.wait_for(lock, kRefresh, [this] { return stopping_; });
    }
  }

  std::shared_ptr<const std::string> Current() {
    const std::lock_guard lock(guard_);
    return text_;
  }

  // The figures once they are newer than `seen` (which moves on to them), waiting at most
  // `limit`; nothing when they did not change or the feed stops.
  std::shared_ptr<const std::string> Next(uint64_t& seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(guard_);
    changed_.wait_for(lock, limit, [&] { return stopping_ || version_ != seen; });
    if (stopping_ || version_ == seen) return nullptr;
    seen = version_;
    return text_;
  }

  bool Stopping() {
    const std::lock_guard lock(guard_);
    return stopping_;
  }

  void Stop() {
    const std::lock_guard lock(guard_);
    stopping_ = true;
    changed_.notify_all();
  }

 private:
  const std::string target_;
  const prodlog::PageOptions options_;
  std::unique_ptr<FloorPageSource> source_;  // the refresh thread's own

  std::mutex guard_;
  std::condition_variable changed_;
  std::string figures_;                      // the last figures, without the time
  std::shared_ptr<const std::string> text_;  // and with it, as the pages get them
  uint64_t version_ = 0;
  bool stopping_ = false;
};

// Of the same length and compared in full, so that the time taken tells nothing of the token.
bool SameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  return differ == 0;
}

std::string CookieToken(const httplib::Request& req) {
  const std::string cookies = req.get_header_value("Cookie");
  const std::string name = std::string(kTokenCookie) + "=";
  for (size_t at = 0; at < cookies.size();) {
    while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';'))
      ++at;
    const size_t end = std::min(cookies.find(';', at), cookies.size());
    if (cookies.compare(at, name.size(), name) == 0)
      return cookies.substr(at + name.size(), end - at - name.size());
    at = end;
  }
  return "";
}

void Refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// The traveller of the lot `lot` in the log `target`, as `log report --lot` writes it: read from
// the log file, or from a copy of the server's log made for it. Nothing, with `problem`, when the
// log cannot be read.
std::optional<std::string> LotPage(const std::string& target, const std::string& lot,
                                   std::string& problem) {
  std::unique_ptr<prodlog::ServerLogCopy> copy;
  if (prodlog::IsServerTarget(target) && !(copy = prodlog::ServerLogCopy::Make(target, problem)))
    return std::nullopt;
  const std::unique_ptr<prodlog::LogReader> log =
      prodlog::LogReader::Open(copy ? copy->Path() : target, problem);
  if (!log) return std::nullopt;
  prodlog::TravellerFilter filter{.Records = {}, .LogShown = target};
  filter.Records.Lot = lot;
  try {
    return prodlog::LotTravellerHtml(*log, filter);
  } catch (const prodlog::LogError& e) {
    problem = e.what();
    return std::nullopt;
  }
}

// The Host names a page on the loopback interface is asked for by: a page of another site that
// a browser was made to ask of this address (by a name that resolves here) is refused.
bool LocalHost(const std::string& host, int port) {
  const std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p || host == "[::1]" + p;
}

class FloorPageServer {
 public:
  FloorPageServer(PageFeed& feed, const ServeOptions& o, std::string token, std::string target)
      : feed_(feed), clients_(o.Clients), token_(std::move(token)), target_(std::move(target)) {
    const int threads = o.Clients + kSpareThreads;
    http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_.set_payload_max_length(kLargestBody);
    http_.set_read_timeout(5, 0);
    http_.set_write_timeout(5, 0);
    http_.set_default_headers({
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return Admitted(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
    });
    const auto resource = [this](const char* path, std::string_view body, const char* type) {
      http_.Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
        res.set_content(body.data(), body.size(), type);
      });
    };
    resource("/", kFloorPageHtml, "text/html; charset=utf-8");
    resource("/page.js", kFloorPageScript, "text/javascript; charset=utf-8");
    resource("/page.css", kFloorPageStyle, "text/css; charset=utf-8");
    http_.Get("/data.json", [this](const httplib::Request&, httplib::Response& res) {
      const auto page = feed_.Current();
      res.set_content(page ? *page : "{}", "application/json");
    });
    http_.Get("/events", [this](const httplib::Request&, httplib::Response& res) { Events(res); });
    http_.Get("/lot",
              [this](const httplib::Request& req, httplib::Response& res) { Lot(req, res); });
  }

  // The port it listens on; 0, with `problem`, when it cannot.
  int Bind(const ListenAddress& at, std::string& problem) {
    port_ = at.Port == 0 ? http_.bind_to_any_port(at.Host) : at.Port;
    if (port_ > 0 && (at.Port == 0 || http_.bind_to_port(at.Host, at.Port))) return port_;
    problem = std::strerror(errno);
    port_ = 0;
    return 0;
  }
  void Listen() { http_.listen_after_bind(); }
  void Stop() { http_.stop(); }

 private:
  // Only GETs, of a page that showed the token when one is set, else of a local name.
  bool Admitted(const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      Refuse(res, 405, "the floor page is read-only");
      return false;
    }
    if (token_.empty()) {
      if (LocalHost(req.get_header_value("Host"), port_)) return true;
      Refuse(res, 421, "ask for this page by 127.0.0.1, localhost or [::1]");
      return false;
    }
    // The token given once in the address becomes a cookie of this page, and leaves the
    // address bar.
    if (req.path == "/" && req.has_param("token") &&
        SameToken(req.get_param_value("token"), token_)) {
      res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token_ +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect("/", 303);
      return false;
    }
    const std::string bearer = req.get_header_value("Authorization");
    if (SameToken(CookieToken(req), token_) ||
        (bearer.rfind("Bearer ", 0) == 0 && SameToken(bearer.substr(7), token_)))
      return true;
    Refuse(res, 401, "the floor page needs its access token: open /?token=TOKEN once");
    return false;
  }

  // The traveller of the lot `?name=` names. It is a page of its own that carries its style
  // inline and no script, so its policy allows inline style and nothing else.
  void Lot(const httplib::Request& req, httplib::Response& res) {
    const std::string lot = req.get_param_value("name");
    if (lot.empty()) return Refuse(res, 404, "name the lot: /lot?name=LOT");
    std::string problem;
    const std::optional<std::string> page = LotPage(target_, lot, problem);
    if (!page) return Refuse(res, 503, "cannot read the production log: " + problem);
    res.headers.erase("Content-Security-Policy");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                   "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    res.set_content(*page, "text/html; charset=utf-8");
  }

  // The figures as server-sent events: at once, then whenever they change.
  void Events(httplib::Response& res) {
    if (++streams_ > clients_) {
      --streams_;
      res.set_header("Retry-After", "10");
      Refuse(res, 503, "the floor page has " + std::to_string(clients_) + " viewers already");
      return;
    }
    auto seen = std::make_shared<uint64_t>(0);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](size_t, httplib::DataSink& sink) {
          const auto page =
              feed_.Next(*seen, std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive));
          if (feed_.Stopping()) {
            sink.done();
            return false;
          }
          const std::string event = page ? "retry: 1000\ndata: " + *page + "\n\n" : ": alive\n\n";
          return sink.write(event.data(), event.size());
        },
        [this](bool) { --streams_; });
  }

  PageFeed& feed_;
  const int clients_;
  const std::string token_;
  const std::string target_;  // the log the lot pages are read from
  std::atomic<int> streams_{0};
  int port_ = 0;
  httplib::Server http_;
};

}  // namespace

std::optional<ListenAddress> ParseListen(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(text.substr(0, colon));
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  unsigned char address[sizeof(in6_addr)];
  const bool known = host == "localhost" || inet_pton(AF_INET, host.c_str(), address) == 1 ||
                     inet_pton(AF_INET6, host.c_str(), address) == 1;
  if (!known || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int number = std::stoi(std::string(port));
  if (number > 65535) return std::nullopt;
  return ListenAddress{host, number};
}

bool IsLoopback(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  if (host == "localhost") return true;
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string ReadTokenFile(const std::string& path, std::string& problem) {
  const std::string shown = EscapeControls(path);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    problem = "cannot open the token file " + shown + ": " + std::strerror(errno);
    return "";
  }
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    problem = "the token file " + shown + " is no regular file";
  else if (st.st_uid != 0)
    problem = "the token file " + shown + " is not owned by root";
  else if ((st.st_mode & (S_IWGRP | S_IRWXO)) != 0)
    problem = "the token file " + shown +
              " may be read or written by others (give it mode 0600 "
              "or 0640)";
  else {
    char chunk[512];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) text.assign(chunk, static_cast<size_t>(n));
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
      text.pop_back();
    if (text.size() < 16 || text.find_first_of(" ;\t\"\\") != std::string::npos)
      problem = "the token file " + shown +
                " holds no token (its first line: at least 16 characters, no blank, ; \" or \\)";
  }
  close(fd);
  return problem.empty() ? text : "";
}

int Serve(const std::string& target, const ServeOptions& o, const Ending& end) {
  const std::optional<ListenAddress> at = ParseListen(o.Listen);
  if (!at)
    return end.Say(Exit::Usage, "--listen: cannot read " + EscapeControls(o.Listen) +
                                    " (give ADDRESS:PORT, [IPV6]:PORT or :PORT)");
  if (!IsLoopback(at->Host) && o.TokenFile.empty())
    return end.Say(Exit::Usage, "--listen " + EscapeControls(o.Listen) +
                                    " reaches beyond this PC: give --token-file FILE too");
  std::string token;
  if (!o.TokenFile.empty()) {
    std::string problem;
    token = ReadTokenFile(o.TokenFile, problem);
    if (token.empty()) return end.Say(Exit::Usage, problem);
  }
  if (prodlog::IsServerTarget(target))
    if (std::string refused = prodlog::CheckServerTarget(target); !refused.empty())
      return end.Say(Exit::Usage, refused);
  const prodlog::ReportSettings settings = prodlog::ResolveReportSettings();
  if (!settings.Problem.empty()) return end.Say(Exit::Usage, EscapeControls(settings.Problem));
  // A log that cannot be read at the start is said at once; one that fails later shows on the
  // page, which keeps trying.
  if (std::string problem; !prodlog::OpenFloorPageSource(target, problem))
    return end.Say(Exit::File, "cannot read the production log " + EscapeControls(target) + ": " +
                                   EscapeControls(problem));

  // The threads below take no termination signal: this one waits for it.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&ending, s);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);

  PageFeed feed(target, {settings.LineFaultLimit, 20});
  feed.Refresh();
  FloorPageServer server(feed, o, token, target);
  std::string problem;
  const int port = server.Bind(*at, problem);
  if (port == 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return end.Say(Exit::File, "cannot listen on " + EscapeControls(o.Listen) + ": " + problem);
  }
  std::thread refresher([&feed] { feed.Run(); });
  std::thread listener([&server] { server.Listen(); });
  const bool v6 = at->Host.find(':') != std::string::npos;
  std::printf("the floor page of %s is at http://%s%s%s:%d/ (stop it with Ctrl-C)\n",
              EscapeControls(target).c_str(), v6 ? "[" : "", at->Host.c_str(), v6 ? "]" : "", port);
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ending, &signal);
  feed.Stop();
  server.Stop();
  listener.join();
  refresher.join();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return Code(Exit::Pass);
}

}  // namespace trimlex::batch
