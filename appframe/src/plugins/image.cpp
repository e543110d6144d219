// The image plugin: images from RGBA pixels, from encoded bytes or from a file the page
// names, held as resources; their pixels and size read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "plugins/image_resource.h"
#include "plugins/path_ops.h"
#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "texts.h"

namespace appframe::detail {
namespace {

using nlohmann::json;

// Larger files are refused before they are read: a page's icon or picture is far smaller.
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr std::uint64_t kMaxSide = 16384;

// Bytes under `key`: an array of numbers 0 to 255, or a typed array, which reaches us in
// its JSON form, an object keyed "0", "1", ...
Result<std::string> byte_array(const InvokeMessage& m, std::string_view key) {
  const json* v = m.raw(key);
  if (!v) return fail(texts::invalid_argument(m.command(), key, "missing"));
  auto bad = [&] {
    return fail(texts::invalid_argument(m.command(), key, "expected an array of bytes"));
  };
  auto byte = [](const json& b) { return b.is_number_unsigned() && b.get<std::uint64_t>() <= 255; };
  std::string out;
  out.reserve(v->size());
  if (v->is_array()) {
    for (const json& b : *v) {
      if (!byte(b)) return bad();
      out.push_back(static_cast<char>(b.get<std::uint64_t>()));
    }
    return out;
  }
  if (!v->is_object()) return bad();
  for (std::size_t i = 0; i < v->size(); ++i) {
    auto it = v->find(std::to_string(i));
    if (it == v->end() || !byte(*it)) return bad();
    out.push_back(static_cast<char>(it->get<std::uint64_t>()));
  }
  return out;
}

void hold(InvokeMessage& m, GdkPixbuf* rgba) {
  m.resolve(
      resource_table(m.app()).add(std::make_shared<ImageResource>(rgba, image_budget(m.app()))));
}

// What the loader's "size-prepared" learns, before any pixel is decoded.
struct SizeCheck {
  const ImageBudget* budget;
  std::optional<std::string> refusal;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->refusal = image_size_refusal(*check->budget, static_cast<std::uint64_t>(width),
                                      static_cast<std::uint64_t>(height));
  // A size of 0 x 0 tells the decoder to stop before it allocates the pixels.
  if (check->refusal) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Decodes an encoded image (any format the installed loaders know) into RGBA. Its size is
// judged from the header, so a small file that claims a huge picture costs nothing.
Result<GdkPixbuf*> decode(std::string_view bytes, const ImageBudget& budget) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  SizeCheck check{&budget, std::nullopt};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  g_autoptr(GError) error = nullptr;
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), &error);
  // The loader must always be closed, also after a failed write.
  g_autoptr(GError) close_error = nullptr;
  bool closed = gdk_pixbuf_loader_close(loader, written ? &close_error : nullptr);
  if (check.refusal) return fail(*check.refusal);
  if (!written) return fail(error ? error->message : "the image could not be decoded");
  if (!closed) return fail(close_error ? close_error->message : "the image could not be decoded");
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!decoded) return fail("the data holds no image");
  // A decoder that tells the size only once it has the pixels is judged now.
  if (auto late =
          image_size_refusal(budget, gdk_pixbuf_get_width(decoded), gdk_pixbuf_get_height(decoded)))
    return fail(*late);
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  if (!rgba) return fail("not enough memory for the image");
  return rgba;
}

void new_image(InvokeMessage& m) {
  auto width = m.optional_u64("width");
  if (!width) return m.reject(width.error().message);
  auto height = m.optional_u64("height");
  if (!height) return m.reject(height.error().message);
  for (auto [key, v] : {std::pair{"width", *width}, std::pair{"height", *height}}) {
    if (!v) return m.reject(texts::invalid_argument(m.command(), key, "missing"));
    if (*v == 0 || *v > kMaxSide) {
      return m.reject(
          texts::invalid_argument(m.command(), key, "must be 1 to " + std::to_string(kMaxSide)));
    }
  }
  if (auto refusal = image_size_refusal(*image_budget(m.app()), **width, **height))
    return m.reject(command_error(m, *refusal));
  auto rgba = byte_array(m, "rgba");
  if (!rgba) return m.reject(rgba.error().message);
  std::uint64_t expected = **width * **height * 4;
  if (rgba->size() != expected) {
    return m.reject(
        texts::invalid_argument(m.command(), "rgba",
                                "expected width * height * 4 = " + std::to_string(expected) +
                                    " bytes, got " + std::to_string(rgba->size())));
  }
  g_autoptr(GBytes) bytes = g_bytes_new(rgba->data(), rgba->size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(**width),
                                static_cast<int>(**height), static_cast<int>(**width * 4));
  hold(m, pixbuf);
}

// The encoded image as the call's byte body (an ArrayBuffer or typed array), or under
// "bytes" as an array of numbers.
void from_bytes(InvokeMessage& m) {
  std::string from_array;
  const std::string* bytes = m.body();
  if (!bytes) {
    auto given = byte_array(m, "bytes");
    if (!given) return m.reject(given.error().message);
    from_array = std::move(*given);
    bytes = &from_array;
  }
  auto image = decode(*bytes, *image_budget(m.app()));
  if (!image) return m.reject(command_error(m, image.error().message));
  hold(m, *image);
}

// Reads exactly the file named: an absolute path to a regular file. Opened without
// blocking, so a pipe or device named by the page cannot stall the window.
Result<std::string> read_named_file(const std::string& path) {
  if (!paths::is_absolute(path)) return fail("the path must be absolute");
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return fail("cannot read " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(path + " is not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    return fail(path + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read " + path + ": " + std::strerror(errno));
    if (got == 0) break;
    data.append(buf, static_cast<std::size_t>(got));
    if (data.size() > kMaxFileBytes) {
      return fail(path + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    }
  }
  return data;
}

void from_path(InvokeMessage& m) {
  auto path = m.required_string("path");
  if (!path) return m.reject(path.error().message);
  auto data = read_named_file(*path);
  if (!data) return m.reject(command_error(m, data.error().message));
  auto image = decode(*data, *image_budget(m.app()));
  if (!image) return m.reject(command_error(m, *path + ": " + image.error().message));
  hold(m, *image);
}

// The reply is written as JSON text at once: a JSON value per byte would take some twenty
// times the pixels' own size for a photograph.
void rgba(InvokeMessage& m) {
  auto image = resource_arg_as<ImageResource>(m, "an image");
  if (!image) return;
  GdkPixbuf* p = image->pixbuf;
  int width = gdk_pixbuf_get_width(p), height = gdk_pixbuf_get_height(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  const guint8* pixels = gdk_pixbuf_read_pixels(p);
  std::string text;
  text.reserve(static_cast<std::size_t>(width) * height * 4 * 4 + 2);
  text += '[';
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int i = 0; i < width * 4; ++i) {
      if (text.size() > 1) text += ',';
      unsigned v = row[i];
      if (v >= 100) text += static_cast<char>('0' + v / 100);
      if (v >= 10) text += static_cast<char>('0' + v / 10 % 10);
      text += static_cast<char>('0' + v % 10);
    }
  }
  text += ']';
  m.resolve_json_text(std::move(text));
}

void size(InvokeMessage& m) {
  auto image = resource_arg_as<ImageResource>(m, "an image");
  if (!image) return;
  m.resolve({{"width", gdk_pixbuf_get_width(image->pixbuf)},
             {"height", gdk_pixbuf_get_height(image->pixbuf)}});
}

}  // namespace

std::shared_ptr<ImageBudget> image_budget(const App& app) {
  return plugin_state<ImageBudget>(app);
}

std::optional<std::string> image_size_refusal(const ImageBudget& budget, std::uint64_t width,
                                              std::uint64_t height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width == 0 || height == 0 || width > kMaxImagePixels || height > kMaxImagePixels ||
      width * height > kMaxImagePixels) {
    return "an image of " + size + " pixels is larger than the " + std::to_string(kMaxImagePixels) +
           " pixels an image may have";
  }
  const std::uint64_t bytes = width * height * 4;
  if (budget.held() + bytes > kImageBudgetBytes) {
    return "the application's images hold " + std::to_string(budget.held() >> 20) +
           " MiB of pixels; an image of " + size + " would pass the " +
           std::to_string(kImageBudgetBytes >> 20) + " MiB they may hold (close some first)";
  }
  return std::nullopt;
}

Plugin image_plugin() {
  return Plugin{"image",
                {{"new", new_image},
                 {"from_bytes", from_bytes},
                 {"from_path", from_path},
                 {"rgba", rgba},
                 {"size", size}}};
}

}  // namespace appframe::detail
