/*
 * Serves a fixed table of applications and draws their icons with Cairo and Pango when first asked
 * for. entries() turns the table into catalogue entries once, applications() copies that list, and
 * icon() looks an identifier up in it, has drawIcon paint a coloured square with the name's
 * initial, and keeps the image by identifier and size. The colour depends on the identifier alone,
 * so an application keeps it from run to run and when its name changes.
 */
#include "apps/CatalogueDemo.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "base/Fnv.h"
#include "render/Shapes.h"
#include "render/Surfaces.h"
#include "render/Text.h"

namespace host {

namespace {

// Both members point at string literals, so the table can be a compile-time constant; entries()
// makes the owned strings.
struct DemoApp {
  const char16_t* identifier;
  const char16_t* name;
};

// Ordinary names over most letters and some digits, plus the cases the launcher treats specially: initials
// that are accented, a sharp s, lower case, a leading left-to-right mark (dropped), one mark after another
// (only the first dropped), a non-Latin script, a character outside the Basic Multilingual Plane, and an
// identifier that the launcher always hides.
constexpr DemoApp kDemoApps[] = {
    {u"com.quenbrook.demo.alarms", u"Alarms"},
    {u"com.quenbrook.demo.atlas", u"Atlas"},
    {u"com.quenbrook.demo.audiobooks", u"Audiobooks"},
    {u"com.quenbrook.demo.books", u"Books"},
    {u"com.quenbrook.demo.budget", u"Budget"},
    {u"com.quenbrook.demo.calculator", u"Calculator"},
    {u"com.quenbrook.demo.calendar", u"Calendar"},
    {u"com.quenbrook.demo.camera", u"Camera"},
    {u"com.quenbrook.demo.clock", u"Clock"},
    {u"com.quenbrook.demo.compass", u"Compass"},
    {u"com.quenbrook.demo.contacts", u"Contacts"},
    {u"com.quenbrook.demo.dictionary", u"Dictionary"},
    {u"com.quenbrook.demo.drive", u"Drive"},
    {u"com.quenbrook.demo.ecoute", u"\u00C9coute"},
    {u"com.quenbrook.demo.etoiles", u"\u00E9toiles"},
    {u"com.quenbrook.demo.editor", u"Editor"},
    {u"com.quenbrook.demo.ereader", u"eReader"},
    {u"com.quenbrook.demo.files", u"Files"},
    {u"com.quenbrook.demo.fitness", u"Fitness"},
    {u"com.quenbrook.demo.flashlight", u"Flashlight"},
    {u"com.quenbrook.demo.gallery", u"Gallery"},
    {u"com.quenbrook.demo.garden", u"Garden Planner"},
    {u"com.quenbrook.demo.health", u"Health"},
    {u"com.quenbrook.demo.home", u"Home"},
    {u"com.quenbrook.demo.ideas", u"Ideas"},
    {u"com.quenbrook.demo.journal", u"Journal"},
    {u"com.quenbrook.demo.kiosk", u"Kiosk"},
    {u"com.quenbrook.demo.library", u"Library"},
    {u"com.quenbrook.demo.lists", u"Lists"},
    {u"com.quenbrook.demo.mail", u"Mail"},
    {u"com.quenbrook.demo.maps", u"Maps"},
    {u"com.quenbrook.demo.messages", u"Messages"},
    {u"com.quenbrook.demo.music", u"Music"},
    {u"com.quenbrook.demo.news", u"News"},
    {u"com.quenbrook.demo.notes", u"Notes"},
    {u"com.quenbrook.demo.orchestra", u"Orchestra"},
    {u"com.quenbrook.demo.phone", u"Phone"},
    {u"com.quenbrook.demo.photos", u"Photos"},
    {u"com.quenbrook.demo.podcasts", u"Podcasts"},
    {u"com.quenbrook.demo.quiz", u"Quiz"},
    {u"com.quenbrook.demo.radar", u"\u200ERadar"},
    {u"com.quenbrook.demo.recipes", u"Recipes"},
    {u"com.quenbrook.demo.reminders", u"Reminders"},
    {u"com.quenbrook.demo.settings", u"Settings"},
    {u"com.quenbrook.demo.shortcuts", u"Shortcuts"},
    {u"com.quenbrook.demo.stadtplan", u"\u00DFtadtplan"},
    {u"com.quenbrook.demo.stocks", u"Stocks"},
    {u"com.quenbrook.demo.tasks", u"Tasks"},
    {u"com.quenbrook.demo.timer", u"Timer"},
    {u"com.quenbrook.demo.translate", u"Translate"},
    {u"com.quenbrook.demo.units", u"Units"},
    {u"com.quenbrook.demo.videos", u"Videos"},
    {u"com.quenbrook.demo.voicememos", u"Voice Memos"},
    {u"com.quenbrook.demo.wallet", u"Wallet"},
    {u"com.quenbrook.demo.weather", u"Weather"},
    {u"com.apple.webapp", u"Web Clip"},
    {u"com.quenbrook.demo.xylophone", u"Xylophone"},
    {u"com.quenbrook.demo.yoga", u"Yoga"},
    {u"com.quenbrook.demo.zen", u"Zen Garden"},
    {u"com.quenbrook.demo.seconddiary", u"1 Second Diary"},
    {u"com.quenbrook.demo.2048", u"2048"},
    {u"com.quenbrook.demo.viewer3d", u"3D Viewer"},
    {u"com.quenbrook.demo.workout", u"7 Minute Workout"},
    {u"com.quenbrook.demo.karty", u"\u041A\u0430\u0440\u0442\u044B"},
    {u"com.quenbrook.demo.chizu", u"\u5730\u56F3"},
    {u"com.quenbrook.demo.marks", u"\u200E\u200EMarks"},
    {u"com.quenbrook.demo.emoji", u"\U0001F600 Smiles"},
};

// A colour of the identifier's own: a hue from its hash, at a saturation and lightness that keep white
// letters readable.
void identifierColour(const std::u16string& identifier, double* r, double* g, double* b) {
  // Each code unit goes in low byte first, whatever the machine's byte order, so the colours stay the same.
  Fnv1a32 hash;
  for (char16_t c : identifier) {
    hash.add(static_cast<unsigned char>(c & 0xff));
    hash.add(static_cast<unsigned char>(c >> 8));
  }
  // The hash becomes a hue in degrees, and dividing by 60 places it in one of six sectors, from 0
  // to just below 6. A hash of 1000 gives 280 degrees, so h is about 4.67 and falls in sector 4.
  double h = (hash.value() % 360) / 60.0, s = 0.6, l = 0.45;
  // The distance between the strongest and the weakest channel. With the fixed saturation and
  // lightness it is 0.9 * 0.6 = 0.54 for every identifier.
  double chroma = (1 - std::fabs(2 * l - 1)) * s;
  // The middle channel, which rises and falls as the hue crosses the sectors. For h = 4.67 it is
  // 0.54 * 0.67, about 0.36.
  double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  // Added to all three channels so that the strongest and the weakest average to the lightness:
  // 0.18 and 0.72 around 0.45.
  double m = l - chroma / 2;
  double rgb[3] = {0, 0, 0};
  // Each sector gives one channel the full chroma, one the middle value and one nothing. Sector 4
  // makes red 0.36 and blue 0.54, which with m added is about (0.54, 0.18, 0.72), a violet. As h
  // stays below 6, the default case is sector 5.
  switch (static_cast<int>(h)) {
    case 0:
      rgb[0] = chroma, rgb[1] = x;
      break;
    case 1:
      rgb[0] = x, rgb[1] = chroma;
      break;
    case 2:
      rgb[1] = chroma, rgb[2] = x;
      break;
    case 3:
      rgb[1] = x, rgb[2] = chroma;
      break;
    case 4:
      rgb[0] = x, rgb[2] = chroma;
      break;
    default:
      rgb[0] = chroma, rgb[2] = x;
      break;
  }
  *r = rgb[0] + m, *g = rgb[1] + m, *b = rgb[2] + m;
}

std::shared_ptr<const ljp::Image> drawIcon(const std::u16string& identifier, const std::u16string& name,
                                           int size) {
  // Two pixels for each unit of size, matching the scale of 2.0 given to imageFromSurface: an icon
  // of size 60 is drawn on 120 by 120 pixels.
  const int side = size * 2;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);

  double r, g, b;
  identifierColour(identifier, &r, &g, &b);
  iconSquare(cr, 0, 0, side);
  // cairo_fill paints with the source that is set when it runs, so white for the letter may be set
  // only after the square is filled.
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);

  cairo_set_source_rgb(cr, 1, 1, 1);
  PangoContext* context = createTextContext(cr);
  drawInitial(cr, context, name, ljp::makeRect(0, 0, side, side));
  g_object_unref(context);

  cairo_destroy(cr);
  // The surface must still exist while the image is made from it, so its last reference is dropped
  // afterwards.
  auto image = imageFromSurface(surface, 2.0);
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace

const std::vector<ljp::CatalogueEntry>& CatalogueDemo::entries() {
  // Built at the first call and only once, even if threads arrive together, as the language
  // guarantees for a local static. Callers may therefore keep the reference.
  static const std::vector<ljp::CatalogueEntry> entries = [] {
    std::vector<ljp::CatalogueEntry> list;
    for (const auto& app : kDemoApps) list.push_back({app.identifier, app.name});
    return list;
  }();
  return entries;
}

std::vector<ljp::CatalogueEntry> CatalogueDemo::applications() {
  return entries();
}

std::shared_ptr<const ljp::Image> CatalogueDemo::icon(int size, const std::u16string& identifier) {
  // A size past what any screen shows would only cost memory.
  if (size < 1 || size > 1024) return nullptr;
  // Looking up with [] adds an empty slot when there is none. The loop below fills it through this
  // reference, which a std::map keeps valid while the element exists.
  auto& cached = icons_[{identifier, size}];
  if (cached) return cached;
  for (const auto& entry : entries()) {
    if (entry.identifier == identifier) {
      cached = drawIcon(entry.identifier, entry.displayName, size);
      return cached;
    }
  }
  // Takes the empty slot out again, so requests for unknown identifiers do not make the map grow.
  // `cached` refers to nothing after this.
  icons_.erase({identifier, size});
  return nullptr;
}

}  // namespace host
