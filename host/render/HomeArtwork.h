// The home screen's artwork in points: the painted wallpaper with its status bar, the pieces that icons, the
// dock and the page indicator are drawn with, the full-screen card of an open application and the notice of a
// launch that failed.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "platform/base/Geometry.h"

namespace host {

// A sky of gradients with a status bar (the time, a battery) over the whole screen.
void drawWallpaper(cairo_t* cr, PangoContext* context, double width, double height);
// The soft shadow that an icon casts.
void drawIconShadow(cairo_t* cr, const ljp::Rect& icon);
// What shows for an application without an icon: a frosted rounded square with the name's initial.
void drawPlaceholderIcon(cairo_t* cr, PangoContext* context, const std::u16string& name,
                         const ljp::Rect& icon);
// An icon's name, white on the wallpaper, centred in `frame` and cut off with an ellipsis when too wide.
void drawIconName(cairo_t* cr, PangoContext* context, const std::u16string& name, const ljp::Rect& frame,
                  double fontSize);
// The frosted plate of the dock.
void drawDockPlate(cairo_t* cr, const ljp::Rect& frame, double radius);
// One dot of the page indicator; the current page's is brighter.
void drawIndicatorDot(cairo_t* cr, ljp::Point centre, double radius, bool current);
// The card's background over the whole screen, its name under where the icon goes, and its bar.
void drawCard(cairo_t* cr, PangoContext* context, ljp::Size screen, const std::u16string& name,
              const ljp::Rect& icon, const ljp::Rect& bar);
// The notice of a launch that failed: a dark banner under the status bar that names the application and
// says why.
void drawLaunchFailure(cairo_t* cr, PangoContext* context, ljp::Size screen, const std::u16string& name,
                       const std::string& reason);

}  // namespace host
