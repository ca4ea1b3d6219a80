// The panel's HTTP server. It listens on the loopback address only and treats every
// request as possibly hostile: a page of another site can make the browser send
// requests here, and a name that resolves to 127.0.0.1 can make them look local.
//   - Host must name this server (127.0.0.1:PORT or localhost:PORT), against DNS
//     rebinding;
//   - every /api/ request carries the token printed at start-up, in a header, so
//     it never lands in a log of URLs; the page and its scripts hold no settings
//     and are served without it;
//   - a state-changing request from a page of another origin is refused;
//   - bodies over 1 MB are refused before they are read, and so are bodies without a
//     length; a body is held to a preset file's depth before it is built, since
//     printing and destroying a deep document recurse;
//   - exactly one Host, and Host and Origin in UTF-8, or the request is malformed;
//   - a bad request gets a JSON error and changes nothing.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "ChangeFeed.h"
#include "Panel.h"
#include "PanelApi.h"
#include "PanelExport.h"
#include "PanelModel.h"
#include "PanelPresets.h"
#include "PanelServer.h"
#include "Preset.h"
#include "Targets.h"
#include "Text.h"
#include "ToolError.h"
#include "WebFiles.h"

extern char** environ;

namespace mpeg2settings::panel {

namespace {

constexpr size_t kMaxBody = kMaxPresetBytes;
constexpr std::string_view kTokenHeader = "X-Panel-Token";
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// 128 bits from the kernel's CSPRNG, as 32 hex digits.
std::string NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PluginFailure("panel: no random bytes for the token");
    }
    got += static_cast<size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Takes as long whatever the first difference, so the token cannot be guessed a
// digit at a time.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string_view ContentType(std::string_view path) {
  struct Kind {
    std::string_view suffix, type;
  };
  constexpr Kind kKinds[] = {{".html", "text/html; charset=utf-8"},
                             {".css", "text/css; charset=utf-8"},
                             {".js", "text/javascript; charset=utf-8"},
                             {".svg", "image/svg+xml"}};
  for (const auto& k : kKinds) {
    if (path.size() >= k.suffix.size() && path.substr(path.size() - k.suffix.size()) == k.suffix)
      return k.type;
  }
  return "application/octet-stream";
}

void SendJson(httplib::Response& res, int status, const OrderedJson& body) {
  res.status = status;
  // A message may quote what the client sent, which need not be UTF-8.
  res.set_content(body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace),
                  "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, {{"error", message}});
}

bool IsUtf8(std::string_view text) {
  std::u16string ignored;
  return ostrahost::DecodeUtf8(text, &ignored);
}

bool ChangesState(const std::string& method) { return method != "GET" && method != "HEAD"; }

enum class Missing { kRefused, kEmpty };

// A JSON object with the string members `names`; numbers and switches are taken as
// the text set accepts ("720", "on"). With Missing::kEmpty a member left out, or the
// whole body, is "": a request whose every member has a default.
std::vector<std::string> Members(const std::string& body, std::initializer_list<const char*> names,
                                 Missing missing = Missing::kRefused) {
  if (body.empty() && missing == Missing::kEmpty) return std::vector<std::string>(names.size());
  const nlohmann::json j = ParseJsonDocument("request body", body);
  if (!j.is_object()) throw InputError("expected a JSON object");
  std::vector<std::string> values;
  for (const char* name : names) {
    if (!j.contains(name) && missing == Missing::kEmpty) {
      values.emplace_back();
      continue;
    }
    if (!j.contains(name)) throw InputError(std::string("missing member \"") + name + "\"");
    const auto& v = j[name];
    if (v.is_string()) {
      values.push_back(v.get<std::string>());
    } else if (v.is_boolean()) {
      values.push_back(v.get<bool>() ? "on" : "off");
    } else if (v.is_number()) {
      values.push_back(v.dump());
    } else {
      throw InputError(std::string("member \"") + name + "\" must be a string, number or switch");
    }
  }
  return values;
}

// Runs a handler, turning the tool's errors into JSON answers: bad input 400, a
// plug-in failure 422.
template <typename F>
httplib::Server::Handler Guarded(F f) {
  return [f](const httplib::Request& req, httplib::Response& res) {
    try {
      f(req, res);
    } catch (const ToolError& e) {
      SendError(res, e.ExitCode() == kExitInputError ? 400 : 422, e.what());
    } catch (const std::exception& e) {
      SendError(res, 500, std::string("internal error: ") + e.what());
    }
  };
}

// Which tab of the page a request comes from, for its own undo: an opaque name the
// page chooses, "" when it gives none.
std::string TabOf(const httplib::Request& req) {
  constexpr size_t kMaxTabName = 64;
  const std::string tab = req.get_header_value("X-Panel-Tab");
  const bool plain = std::all_of(tab.begin(), tab.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_';
  });
  if (tab.size() > kMaxTabName || !plain) {
    throw InputError("X-Panel-Tab: expected up to 64 letters, digits, - or _");
  }
  return tab;
}

// One event of the stream: the settings' version and the tab that moved them.
std::string ChangeEvent(uint64_t version, const std::string& tab) {
  return "data: " + OrderedJson({{"version", version}, {"tab", tab}}).dump() + "\n\n";
}

void Route(httplib::Server& server, Model& model, Export& exporter, const PresetFolder& presets,
           ChangeFeed& feed, const PanelServer& panel) {
  // A handler that may change the settings: the event streams hear of it.
  const auto changing = [&](auto f) {
    return Guarded([&model, &feed, f](const httplib::Request& req, httplib::Response& res) {
      const std::string tab = TabOf(req);
      f(req, res, tab);
      feed.Publish(model.Version(), tab);
    });
  };
  for (const auto& file : WebFiles()) {
    const std::string path = file.path == "/index.html" ? "/" : std::string(file.path);
    server.Get(path, [&file](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(file.content), std::string(ContentType(file.path)).c_str());
    });
  }
  server.Get("/api/state", Guarded([&](const httplib::Request& req, httplib::Response& res) {
               // The target the tab picked last, which the page keeps: the state says
               // whether the settings still meet its delivery.
               auto state = model.State(TabOf(req), req.get_param_value("target"));
               state["exportAvailable"] = Export::Available();
               SendJson(res, 200, state);
             }));
  // The targets are the tool's own (the targets command's list), picked by name.
  server.Get("/api/targets", Guarded([&](const httplib::Request&, httplib::Response& res) {
               SendJson(res, 200, TargetsJson(Targets(), false));
             }));
  server.Post("/api/target", changing([&](const httplib::Request& req, httplib::Response& res,
                                          const std::string& tab) {
                const auto m = Members(req.body, {"name"});
                SendJson(res, 200, model.ImportTarget(m[0], tab));
              }));
  server.Get("/api/version", Guarded([&](const httplib::Request&, httplib::Response& res) {
               SendJson(res, 200, {{"version", model.Version()}});
             }));
  // Answers at once with the version, then one event per change; a comment line
  // now and then finds a connection the browser has dropped.
  server.Get("/api/events", Guarded([&](const httplib::Request&, httplib::Response& res) {
               constexpr std::chrono::seconds kQuiet{15};
               uint64_t seen = 0;
               res.set_chunked_content_provider(
                   "text/event-stream", [&, seen](size_t, httplib::DataSink& sink) mutable {
                     const ChangeFeed::Change next =
                         seen == 0 ? ChangeFeed::Change{false, model.Version(), {}}
                                   : feed.Next(seen, kQuiet);
                     if (next.closed || panel.Stopping()) {
                       sink.done();
                       return true;
                     }
                     const std::string event =
                         next.version == seen ? ": quiet\n\n" : ChangeEvent(next.version, next.tab);
                     seen = next.version;
                     return sink.write(event.data(), event.size());
                   });
             }));
  server.Post("/api/set", changing([&](const httplib::Request& req, httplib::Response& res,
                                       const std::string& tab) {
                const auto m = Members(req.body, {"key", "value"});
                SendJson(res, 200, model.Set(m[0], m[1], tab));
              }));
  server.Post("/api/preview", Guarded([&](const httplib::Request& req, httplib::Response& res) {
                const auto m = Members(req.body, {"key", "value"});
                SendJson(res, 200, model.Preview(m[0], m[1]));
              }));
  server.Post("/api/reset",
              changing([&](const httplib::Request&, httplib::Response& res,
                           const std::string& tab) { SendJson(res, 200, model.Reset(tab)); }));
  server.Post("/api/undo", changing([&](const httplib::Request&, httplib::Response& res,
                                        const std::string& tab) {
                SendJson(res, 200, {{"done", model.Undo(tab)}});
              }));
  server.Post("/api/redo", changing([&](const httplib::Request&, httplib::Response& res,
                                        const std::string& tab) {
                SendJson(res, 200, {{"done", model.Redo(tab)}});
              }));
  server.Get("/api/preset", Guarded([&](const httplib::Request&, httplib::Response& res) {
               res.set_content(model.PresetText(), "application/json");
             }));
  // The stream is encoded here and handed over as bytes: the browser never names a path.
  server.Post(
      "/api/export", Guarded([&](const httplib::Request& req, httplib::Response& res) {
        const auto m = Members(req.body, {"frames", "fit", "target"}, Missing::kEmpty);
        uint64_t frames = 0;
        if (!m[0].empty() && (!ParseUnsigned(m[0], &frames) || frames > 100000)) {
          throw InputError("frames: expected 0 to 100000 (0 is two seconds, or all the input)");
        }
        // The command line's names; none keeps the input's shape, as no --fit does.
        mpeg2export::Fit fit = mpeg2export::Fit::kKeepShape;
        if (!m[1].empty()) {
          const mpeg2export::FitName* named = mpeg2export::FindFit(m[1]);
          if (named == nullptr) {
            throw InputError("fit: " + m[1] + " is not one of " + mpeg2export::FitNameList() +
                             " (none keeps the input's shape)");
          }
          fit = named->fit;
        }
        // One of the tool's targets, by name: the page never names a file.
        if (!m[2].empty()) PageTarget(m[2]);
        if (!Export::Available()) throw InputError("this build has no export");
        if (!exporter.Start(model.Settings(), static_cast<int>(frames), fit, m[2])) {
          SendError(res, 409, "an export is running");
          return;
        }
        SendJson(res, 202, exporter.Status());
      }));
  server.Get("/api/export", Guarded([&](const httplib::Request&, httplib::Response& res) {
               OrderedJson status = exporter.Status();
               auto fits = OrderedJson::array();
               for (const auto& f : mpeg2export::kFitNames) {
                 fits.push_back({{"name", f.name}, {"description", f.description}});
               }
               status["fits"] = std::move(fits);
               SendJson(res, 200, status);
             }));
  server.Post("/api/export/cancel", Guarded([&](const httplib::Request&, httplib::Response& res) {
                const bool cancelled = exporter.Cancel();
                SendJson(res, 200, {{"cancelled", cancelled}});
              }));
  // Read from the file as the browser takes it: a stream can be gigabytes.
  server.Get("/api/export/stream", Guarded([&](const httplib::Request&, httplib::Response& res) {
               const std::shared_ptr<StreamFile> file = exporter.OpenStream();
               if (!file) {
                 SendError(res, 404, "no exported stream yet");
                 return;
               }
               res.set_header("Content-Disposition", "attachment; filename=\"export.m2v\"");
               res.set_content_provider(
                   file->Size(), "video/mpeg",
                   [file](size_t offset, size_t length, httplib::DataSink& sink) {
                     char buffer[1 << 16];
                     const ssize_t got =
                         file->Read(offset, buffer, std::min(length, sizeof buffer));
                     return got > 0 && sink.write(buffer, static_cast<size_t>(got));
                   });
             }));
  // The user's named presets, when the command line gave them a folder; the page
  // keeps them itself otherwise.
  server.Get("/api/presets", Guarded([&](const httplib::Request&, httplib::Response& res) {
               SendJson(res, 200,
                        {{"folder", presets.Given()},
                         {"presets", presets.Given() ? presets.List() : OrderedJson::array()}});
             }));
  server.Post("/api/presets", Guarded([&](const httplib::Request& req, httplib::Response& res) {
                if (!presets.Given()) throw InputError("the panel was started without --presets");
                const auto m = Members(req.body, {"name", "description"});
                presets.Save(m[0], model.PresetText(m[0], m[1]));
                SendJson(res, 200, {{"presets", presets.List()}});
              }));
  server.Post("/api/presets/open", changing([&](const httplib::Request& req, httplib::Response& res,
                                                const std::string& tab) {
                if (!presets.Given()) throw InputError("the panel was started without --presets");
                const auto m = Members(req.body, {"name"});
                SendJson(res, 200, model.Import(presets.Text(m[0]), tab));
              }));
  server.Post("/api/presets/delete",
              Guarded([&](const httplib::Request& req, httplib::Response& res) {
                if (!presets.Given()) throw InputError("the panel was started without --presets");
                const auto m = Members(req.body, {"name"});
                presets.Remove(m[0]);
                SendJson(res, 200, {{"presets", presets.List()}});
              }));
  // The preset's text itself: the browser never names a file on this machine.
  server.Post("/api/preset", changing([&](const httplib::Request& req, httplib::Response& res,
                                          const std::string& tab) {
                SendJson(res, 200, model.Import(req.body, tab));
              }));
}

void Secure(httplib::Server& server, int port, const std::string& token) {
  const std::string ownHosts[] = {"127.0.0.1:" + std::to_string(port),
                                  "localhost:" + std::to_string(port)};
  server.set_payload_max_length(kMaxBody);
  server.set_pre_routing_handler([=](const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    // A refusal leaves the body unread, so the connection cannot carry another request.
    res.set_header("Connection", "close");
    // A second Host could be the one a proxy or the browser acts on.
    if (req.get_header_value_count("Host") != 1 || req.get_header_value_count("Origin") > 1) {
      SendError(res, 400, "bad request: exactly one Host header and at most one Origin");
      return R::Handled;
    }
    const std::string host = req.get_header_value("Host");
    if (!IsUtf8(host) || !IsUtf8(req.get_header_value("Origin"))) {
      SendError(res, 400, "bad request: Host or Origin is not UTF-8 text");
      return R::Handled;
    }
    if (host != ownHosts[0] && host != ownHosts[1]) {
      SendError(res, 403, "refused: Host \"" + host + "\" is not this panel");
      return R::Handled;
    }
    if (ChangesState(req.method)) {
      const std::string origin = req.get_header_value("Origin");
      if (!origin.empty() && origin != "http://" + ownHosts[0] &&
          origin != "http://" + ownHosts[1]) {
        SendError(res, 403, "refused: a request from " + origin);
        return R::Handled;
      }
      if (req.get_header_value("Sec-Fetch-Site") == "cross-site") {
        SendError(res, 403, "refused: a request from another site");
        return R::Handled;
      }
    }
    if (req.path.rfind("/api/", 0) == 0) {
      if (!req.has_header(std::string(kTokenHeader).c_str())) {
        SendError(res, 401, "the panel's token is missing (header X-Panel-Token)");
        return R::Handled;
      }
      if (!SameSecret(req.get_header_value(std::string(kTokenHeader).c_str()), token)) {
        SendError(res, 403, "wrong token");
        return R::Handled;
      }
    }
    // httplib bounds a body by its Content-Length only, so a chunked one, which
    // would be read whole, is refused; browsers send a length.
    if (req.has_header("Transfer-Encoding")) {
      SendError(res, 411, "send the body with a Content-Length");
      return R::Handled;
    }
    if (req.get_header_value_count("Content-Length") > 0 &&
        std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxBody) {
      SendError(res, 413, "the body is over 1 MB");
      return R::Handled;
    }
    res.headers.erase("Connection");
    return R::Unhandled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const std::string message = res.status == 404   ? "no such page"
                                : res.status == 413 ? "the body is over 1 MB"
                                                    : "bad request";
    SendError(res, res.status, message);
  });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") PanelServer::CloseAfterAnswer();
    res.set_header("Content-Security-Policy", kPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
  });
}

}  // namespace

void InstallPanelApi(PanelServer& server, int port, const std::string& token, Model& model,
                     Export& exporter, const PresetFolder& presets, ChangeFeed& feed) {
  Secure(server, port, token);
  Route(server, model, exporter, presets, feed, server);
}

namespace {

void OpenBrowser(const std::string& url) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    std::cerr << "panel: no desktop browser to open (xdg-open not found); open the address above\n";
    return;
  }
  // xdg-open hands the address over and exits; reap it so it leaves no zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void RunPanel(Session& s, const CommandArgs& args) {
  uint64_t port = 0;
  if (const auto p = args.options.find("--port"); p != args.options.end()) {
    if (!ParseUnsigned(p->second, &port) || port > 65535) {
      throw InputError("panel: --port " + p->second + " is not a port (0 to 65535)");
    }
  }
  const std::string token = NewToken();

  // SIGINT and SIGTERM are taken by one thread that stops the server; every other
  // thread, the server's included, keeps them blocked.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

  std::string input;
  if (const auto i = args.options.find("--input"); i != args.options.end()) {
    input = i->second;
    // Refused now rather than at the first export; FFmpeg's libraries judge the
    // content then.
    std::error_code error;
    if (!std::filesystem::is_regular_file(input, error) || access(input.c_str(), R_OK) != 0) {
      throw InputError("panel --input " + input + ": not a readable file");
    }
  }

  std::string presetFolder;
  if (const auto d = args.options.find("--presets"); d != args.options.end()) {
    presetFolder = d->second;
    std::error_code error;
    if (!std::filesystem::is_directory(presetFolder, error)) {
      throw InputError("panel --presets " + presetFolder + ": not a folder");
    }
  }
  const PresetFolder presets(presetFolder);
  Model model(s.host);
  Export exporter(input);
  PanelServer server;
  const int bound = server.Bind(static_cast<int>(port));
  if (bound < 0) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw InputError("panel: cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  ChangeFeed feed;
  InstallPanelApi(server, bound, token, model, exporter, presets, feed);

  const std::string url = "http://127.0.0.1:" + std::to_string(bound) + "/#token=" + token;
  s.out << "panel: " << url << std::endl;
  if (args.Has("--open")) OpenBrowser(url);

  // The first signal cancels a running export and stops the server; the stopper
  // goes on taking signals until the export's stream is gone, so a second one
  // cannot kill the panel half-way and leave the stream behind.
  std::atomic<bool> finished = false;
  std::thread stopper([&] {
    for (;;) {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      if (finished) return;
      exporter.Cancel();
      feed.Close();
      server.Stop();
    }
  });
  server.Serve();
  exporter.Close();
  finished = true;
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  // The two signals stay blocked until the program exits: a second Ctrl+C that
  // comes after the stopper's last wait would otherwise kill the panel on its way
  // out of a clean stop, and the exit status would say it failed.
}

}  // namespace mpeg2settings::panel
