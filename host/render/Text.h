// Text drawn with pango: the screen's font, layouts at a size, and a label's text as the label lays it out.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "platform/base/Geometry.h"
#include "platform/toolkit/Label.h"

namespace host {

// A pango context for drawing on `cr` with the screen's font options; the caller releases it with
// g_object_unref.
PangoContext* createTextContext(cairo_t* cr);
// One paragraph of `text` in the screen's font at `size` points; the caller releases it.
PangoLayout* makeLayout(PangoContext* context, const std::string& text, double size);
double layoutWidth(PangoLayout* layout);
void setLayoutWeight(PangoLayout* layout, PangoWeight weight);
// The letter drawn on an icon that stands for the name: its first character after any left-to-right marks,
// in upper case; "?" for a name without one.
std::string initialOf(const std::u16string& name);
// The name's initial in bold, half as tall as `square` and centred in it, in the context's current source.
void drawInitial(cairo_t* cr, PangoContext* context, const std::u16string& name, const ljp::Rect& square);

// The label's text inside its bounds: its colour and alignment, centred vertically, on one line or wrapped,
// shrunk to fit where the label asks for it and cut off with an ellipsis where it still does not fit. The
// layout is kept for the next frame.
void drawLabelText(cairo_t* cr, const ljp::Label& label);

}  // namespace host
