#pragma once

// The zoom and text size rules of the view commands as data and pure functions:
// the items of the zoom box, the steps of the zoom commands with their limits,
// the reading of a typed value, the split of a zoom between the engine and the
// page's own CSS zoom, and the default font sizes of the five text sizes.

#include <QString>
#include <QStringList>

#include <optional>

namespace ZoomTable {

// A page's zoom stays inside these whole percentages.
constexpr int MinZoom = 10;
constexpr int MaxZoom = 3000;
// The engine zooms by itself from 25 to 500 %.
constexpr int EngineMin = 25;
constexpr int EngineMax = 500;

// "25%" ... "1000%", then the custom entry (its text given).
QStringList Items(const QString& customText);
// The index of the item with that percentage; the custom entry's index when none.
int ItemIndex(int percent);
int CustomIndex();

enum class TStep { Plus10, Minus10, Plus100, Minus100 };
// The value after the step; none when the step would leave 10..3000 (the command
// then does nothing).
std::optional<int> Step(int percent, TStep step);

// A value as typed or chosen ("150%", " 150 ", "150"): the whole percentage
// inside 10..3000; none for anything else.
std::optional<int> Parse(const QString& text);

// How a page shows a zoom: the engine's factor (0.25..5) and the CSS zoom of the
// root element for the rest (1 inside the engine's range).
struct TSplit {
    double Engine = 1.0;
    double Css = 1.0;
};
TSplit Split(int percent);
// A CSS number without locale ("1.5", never "1,5").
QString CssNumber(double value);

// Text sizes 0 (smallest) to 4 (largest); 2 is the engine's own 16 px.
constexpr int TextSizeCount = 5;
constexpr int NormalTextSize = 2;
int DefaultFontPixels(int level);

}  // namespace ZoomTable
