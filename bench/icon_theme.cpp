// The icon theme's two costs, for the theme and folders this machine has: reading it at start-up, and finding
// one icon. The project's own index (host::IconTheme) beside GTK's icon theme machinery (GtkIconTheme, with
// the theme's icon-theme.cache where there is one), when the build found GTK.
//
// usage: icon_theme [--benchmark_...]; LJ_BENCH_ICON_THEME names the theme (default Adwaita).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/CatalogueXdg.h"
#include "icons/IconTheme.h"

#ifdef LJ_BENCH_GTK
#include <gtk/gtk.h>
#endif

namespace {

std::string themeName() {
  const char* name = std::getenv("LJ_BENCH_ICON_THEME");
  return name && *name ? name : "Adwaita";
}

// Names an application menu asks for: some in the theme, some only in hicolor, some nowhere.
const std::vector<std::string>& iconNames() {
  static const std::vector<std::string> names = {
      "utilities-terminal", "system-file-manager", "user-desktop",       "accessories-calculator",
      "web-browser",        "text-editor",         "preferences-system", "help-browser",
      "xterm-color",        "no-such-icon"};
  return names;
}

void ownIndexStart(benchmark::State& state) {
  const auto dirs = host::CatalogueXdg::dataDirs();
  const char* home = std::getenv("HOME");
  for (auto _ : state) {
    host::IconTheme theme;
    theme.build(dirs, home ? home : "", themeName(), nullptr);
    benchmark::DoNotOptimize(theme.find("utilities-terminal", 60, 2));
  }
}
BENCHMARK(ownIndexStart)->Unit(benchmark::kMillisecond);

void ownIndexFind(benchmark::State& state) {
  const char* home = std::getenv("HOME");
  host::IconTheme theme;
  theme.build(host::CatalogueXdg::dataDirs(), home ? home : "", themeName(), nullptr);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(theme.find(iconNames()[i++ % iconNames().size()], 60, 2));
}
BENCHMARK(ownIndexFind)->Unit(benchmark::kMicrosecond);

#ifdef LJ_BENCH_GTK
void gtkThemeStart(benchmark::State& state) {
  for (auto _ : state) {
    GtkIconTheme* theme = gtk_icon_theme_new();
    gtk_icon_theme_set_custom_theme(theme, themeName().c_str());
    GtkIconInfo* info =
        gtk_icon_theme_lookup_icon_for_scale(theme, "utilities-terminal", 60, 2, GtkIconLookupFlags{});
    if (info) g_object_unref(info);
    g_object_unref(theme);
  }
}
BENCHMARK(gtkThemeStart)->Unit(benchmark::kMillisecond);

void gtkThemeFind(benchmark::State& state) {
  GtkIconTheme* theme = gtk_icon_theme_new();
  gtk_icon_theme_set_custom_theme(theme, themeName().c_str());
  std::size_t i = 0;
  for (auto _ : state) {
    GtkIconInfo* info = gtk_icon_theme_lookup_icon_for_scale(
        theme, iconNames()[i++ % iconNames().size()].c_str(), 60, 2, GtkIconLookupFlags{});
    benchmark::DoNotOptimize(info ? gtk_icon_info_get_filename(info) : nullptr);
    if (info) g_object_unref(info);
  }
  g_object_unref(theme);
}
BENCHMARK(gtkThemeFind)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
