// Gives the pictures and index files of an icon theme made by a test: XPM and SVGZ pictures of one colour and
// a theme's index.theme from a table of its folders.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"

namespace lj::test {

// A width x height XPM of one colour, given as "#RRGGBB".
inline void writeXpm(const std::filesystem::path& file, int width, int height, const std::string& colour) {
  std::string text("/* XPM */\nstatic char *picture[] = {\n\"");
  text.append(std::to_string(width)).append(" ").append(std::to_string(height)).append(" 1 1\",\n");
  text.append("\"x c ").append(colour).append("\",\n");
  for (int y = 0; y < height; ++y)
    text.append("\"").append(static_cast<std::size_t>(width), 'x').append("\",\n");
  text.append("};\n");
  writeFileMakingFolders(file, text);
}

// An SVG square of one colour, compressed with gzip as .svgz files are.
inline void writeSvgz(const std::filesystem::path& file, const std::string& colour) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' "
      "height='16' fill='" +
      colour + "'/></svg>";
  GConverter* gzip = G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1));
  GOutputStream* memory = g_memory_output_stream_new_resizable();
  GOutputStream* out = g_converter_output_stream_new(memory, gzip);
  g_output_stream_write_all(out, svg.data(), svg.size(), nullptr, nullptr, nullptr);
  g_output_stream_close(out, nullptr, nullptr);
  GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(memory));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  writeFileMakingFolders(file, std::string(data, size));
  g_bytes_unref(bytes);
  g_object_unref(out);
  g_object_unref(memory);
  g_object_unref(gzip);
}

// One folder of a theme as its index.theme describes it: the section's keys after its name, e.g.
// {"48x48/apps", "Size=48\nType=Fixed\n"}.
struct ThemeFolder {
  std::string name;
  std::string keys;
};

inline void writeThemeIndex(const std::filesystem::path& themeFolder, const std::string& inherits,
                            const std::vector<ThemeFolder>& folders) {
  std::string text = "[Icon Theme]\nName=" + themeFolder.filename().string() + "\n";
  if (!inherits.empty()) text += "Inherits=" + inherits + "\n";
  text += "Directories=";
  for (const auto& folder : folders) text += folder.name + ",";
  text += "\n";
  for (const auto& folder : folders) text += "\n[" + folder.name + "]\n" + folder.keys;
  writeFileMakingFolders(themeFolder / "index.theme", text);
}

}  // namespace lj::test
