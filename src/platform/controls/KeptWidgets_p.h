#pragma once
// Widgets that painted controls give up as they leave sight, kept hidden in the widget they were
// docked in for the next control docked there: making and destroying a widget costs many times
// what showing a kept one again does, and a scrolled strip gives up and wants a row at each step.

class QWidget;

namespace platform::kept_widgets {

// What makes a new widget of a painted control.
using TWidgetMaker = QWidget* (*)();

// Keeps widget, made by Make and given up by its control, hidden and set back to what a new
// widget has; false when as many are kept already, and the caller frees it.
bool Keep(TWidgetMaker Make, QWidget* widget);
// A kept widget made by Make, in parent; nullptr when there is none.
QWidget* Take(TWidgetMaker Make, QWidget* parent);

} // namespace platform::kept_widgets
