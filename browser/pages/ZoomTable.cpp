/*
 * Turns zoom percentages into box items, stepped values and display factors without keeping state.
 * The order of kPercents decides the item indexes, and the custom entry follows the last of them,
 * so Items, ItemIndex and CustomIndex depend on the same array.
 */
#include "browser/pages/ZoomTable.h"

#include <algorithm>
#include <array>

namespace ZoomTable {
namespace {

constexpr std::array kPercents = {25, 50, 75, 100, 125, 150, 175, 200, 300, 500, 800, 1000};
constexpr std::array kFontPixels = {12, 14, 16, 19, 24};

}  // namespace

QStringList Items(const QString& customText)
{
    QStringList items;
    for (const int percent : kPercents)
        items.append(QString::number(percent) + QLatin1Char('%'));
    items.append(customText);
    return items;
}

int ItemIndex(int percent)
{
    for (std::size_t i = 0; i < kPercents.size(); ++i)
        if (kPercents[i] == percent)
            return int(i);
    return CustomIndex();
}

int CustomIndex()
{
    return int(kPercents.size());
}

// The guards keep the result in range: Plus10 turns 2990 into 3000 but gives none for 2991. The
// max and min serve a start outside the range, so -50 with Plus10 gives 10.
std::optional<int> Step(int percent, TStep step)
{
    switch (step) {
    case TStep::Plus10:
        if (percent < MaxZoom - 9)
            return std::max(percent + 10, MinZoom);
        break;
    case TStep::Minus10:
        if (percent >= MinZoom + 10)
            return std::min(percent - 10, MaxZoom);
        break;
    case TStep::Plus100:
        if (percent < MaxZoom - 99)
            return std::max(percent + 100, MinZoom);
        break;
    case TStep::Minus100:
        if (percent >= MinZoom + 100)
            return std::min(percent - 100, MaxZoom);
        break;
    }
    return std::nullopt;
}

// toInt refuses fractions, so "12.5%" gives none, as does an empty text.
std::optional<int> Parse(const QString& text)
{
    QString bare = text;
    bare.remove(QLatin1Char('%'));
    bare = bare.trimmed();
    bool ok = false;
    const int percent = bare.toInt(&ok);
    if (!ok || percent < MinZoom || percent > MaxZoom)
        return std::nullopt;
    return percent;
}

// Engine times Css is the clamped zoom: 1000 gives 5.0 and 2.0, 10 gives 0.25 and 0.4.
TSplit Split(int percent)
{
    const int value = std::clamp(percent, MinZoom, MaxZoom);
    if (value < EngineMin)
        return {EngineMin / 100.0, value / double(EngineMin)};
    if (value > EngineMax)
        return {EngineMax / 100.0, value / double(EngineMax)};
    return {value / 100.0, 1.0};
}

QString CssNumber(double value)
{
    return QString::number(value, 'g', 6);
}

int DefaultFontPixels(int level)
{
    return kFontPixels[std::size_t(std::clamp(level, 0, TextSizeCount - 1))];
}

}  // namespace ZoomTable
