// The path plugin: the user's and the application's directories, and POSIX path text.
#include <glib.h>

#include <array>
#include <vector>

#include "plugins/path_ops.h"
#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "texts.h"

namespace appframe::detail {

namespace paths {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

// The segments with "." and ".." worked out; ".." stays at the front of a relative path.
std::string collapse(std::string_view path, bool absolute) {
  std::vector<std::string_view> kept;
  for (std::string_view s : segments(path)) {
    if (s == ".") continue;
    if (s == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(s);
      }
      continue;
    }
    kept.push_back(s);
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  return out;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  bool absolute = is_absolute(path);
  bool trailing = path.back() == '/';
  std::string body = collapse(path, absolute);
  if (body.empty() && !absolute) body = ".";
  if (!body.empty() && trailing) body += '/';
  return absolute ? "/" + body : body;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  for (std::size_t i = parts.size() + 1; i-- > 0 && !absolute;) {
    std::string_view p = i == 0 ? cwd : std::string_view(parts[i - 1]);
    if (p.empty()) continue;
    resolved = std::string(p) + "/" + resolved;
    absolute = is_absolute(p);
  }
  std::string body = collapse(resolved, absolute);
  if (absolute) return "/" + body;
  return body.empty() ? "." : body;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  if (path == "/") return "/";
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  path = path.substr(0, slash);
  path = without_trailing_slashes(path);
  return path.empty() ? "/" : std::string(path);
}

std::string basename(std::string_view path, std::string_view ext) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  if (path == "/") return "/";
  std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  path = without_trailing_slashes(path);
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return "";
  return std::string(name.substr(dot));
}

}  // namespace paths

namespace {

struct Directory {
  std::string_view name;
  // The base directory; empty when the system has none.
  std::string (*base)(const App&);
  std::string_view below;  // joined under it
};

std::string text(const char* s) {
  return s ? std::string(s) : std::string();
}
std::string special(GUserDirectory d) {
  return text(g_get_user_special_dir(d));
}
std::string under_identifier(const char* base, const App& app) {
  return std::string(base) + "/" + app.context().settings.identifier;
}

const std::array<Directory, 19> kDirectories{{
    {"home", [](const App&) { return text(g_get_home_dir()); }, ""},
    {"config", [](const App&) { return text(g_get_user_config_dir()); }, ""},
    {"data", [](const App&) { return text(g_get_user_data_dir()); }, ""},
    {"localData", [](const App&) { return text(g_get_user_data_dir()); }, ""},
    {"cache", [](const App&) { return text(g_get_user_cache_dir()); }, ""},
    {"runtime", [](const App&) { return text(g_get_user_runtime_dir()); }, ""},
    {"temp", [](const App&) { return text(g_get_tmp_dir()); }, ""},
    {"desktop", [](const App&) { return special(G_USER_DIRECTORY_DESKTOP); }, ""},
    {"document", [](const App&) { return special(G_USER_DIRECTORY_DOCUMENTS); }, ""},
    {"download", [](const App&) { return special(G_USER_DIRECTORY_DOWNLOAD); }, ""},
    {"picture", [](const App&) { return special(G_USER_DIRECTORY_PICTURES); }, ""},
    {"audio", [](const App&) { return special(G_USER_DIRECTORY_MUSIC); }, ""},
    {"video", [](const App&) { return special(G_USER_DIRECTORY_VIDEOS); }, ""},
    {"template", [](const App&) { return special(G_USER_DIRECTORY_TEMPLATES); }, ""},
    {"publicShare", [](const App&) { return special(G_USER_DIRECTORY_PUBLIC_SHARE); }, ""},
    {"appConfig", [](const App& a) { return under_identifier(g_get_user_config_dir(), a); }, ""},
    {"appData", [](const App& a) { return under_identifier(g_get_user_data_dir(), a); }, ""},
    {"appCache", [](const App& a) { return under_identifier(g_get_user_cache_dir(), a); }, ""},
    {"appLog", [](const App& a) { return under_identifier(g_get_user_data_dir(), a); }, "logs"},
}};

// "appLocalData" is the same place as "appData" on this platform.
const Directory* find_directory(std::string_view name) {
  if (name == "appLocalData") name = "appData";
  for (const auto& d : kDirectories) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

Result<std::vector<std::string>> string_list(const InvokeMessage& m, std::string_view key) {
  const nlohmann::json* v = m.raw(key);
  if (!v) return fail(texts::invalid_argument(m.command(), key, "missing"));
  if (!v->is_array()) {
    return fail(texts::invalid_argument(m.command(), key, "expected an array of strings"));
  }
  std::vector<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) {
      return fail(texts::invalid_argument(m.command(), key, "expected an array of strings"));
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string current_dir() {
  g_autofree char* cwd = g_get_current_dir();
  return cwd;
}

void resolve_directory(InvokeMessage& m) {
  auto name = m.required_string("directory");
  if (!name) return m.reject(name.error().message);
  auto below = m.optional_string("path");
  if (!below) return m.reject(below.error().message);
  const Directory* d = find_directory(*name);
  if (!d) return m.reject(texts::invalid_argument(m.command(), "directory", "unknown directory"));
  std::string base = d->base(m.app());
  if (base.empty()) return m.reject(command_error(m, "this system has no " + *name + " directory"));
  std::vector<std::string> parts{base, std::string(d->below), below->value_or("")};
  m.resolve(paths::resolve(parts, "/"));
}

void resolve(InvokeMessage& m) {
  auto parts = string_list(m, "paths");
  if (!parts) return m.reject(parts.error().message);
  m.resolve(paths::resolve(*parts, current_dir()));
}

void join(InvokeMessage& m) {
  auto parts = string_list(m, "paths");
  if (!parts) return m.reject(parts.error().message);
  m.resolve(paths::join(*parts));
}

template <std::string (*Op)(std::string_view)>
void on_path(InvokeMessage& m) {
  auto path = m.required_string("path");
  if (!path) return m.reject(path.error().message);
  m.resolve(Op(*path));
}

void basename(InvokeMessage& m) {
  auto path = m.required_string("path");
  if (!path) return m.reject(path.error().message);
  auto ext = m.optional_string("ext");
  if (!ext) return m.reject(ext.error().message);
  m.resolve(paths::basename(*path, ext->value_or("")));
}

void is_absolute(InvokeMessage& m) {
  auto path = m.required_string("path");
  if (!path) return m.reject(path.error().message);
  m.resolve(paths::is_absolute(*path));
}

std::string dirname_of(std::string_view p) {
  return paths::dirname(p);
}
std::string extname_of(std::string_view p) {
  return paths::extname(p);
}
std::string normalize_of(std::string_view p) {
  return paths::normalize(p);
}

}  // namespace

Plugin path_plugin() {
  return Plugin{"path",
                {{"resolve_directory", resolve_directory},
                 {"resolve", resolve},
                 {"normalize", on_path<normalize_of>},
                 {"join", join},
                 {"dirname", on_path<dirname_of>},
                 {"extname", on_path<extname_of>},
                 {"basename", basename},
                 {"is_absolute", is_absolute}}};
}

}  // namespace appframe::detail
