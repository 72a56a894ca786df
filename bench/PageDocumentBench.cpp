// The DOM tree of a page of 20,000 nodes in a QTreeWidget against the engine's
// own serialization of that page (toHtml), and the JPEG writer against
// QImage::save at quality 75 on a 1920x1080 picture.

#include "browser/pages/JpegWriter.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebEngineView.h"

#include "tests/support/EventWait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

// Measures two pairs of work: the engine's HTML serialization against building a DOM tree in a
// tree widget, and the JPEG writer against QImage's own. The engine benchmarks share one page,
// loaded on the first call of Page(). The engine answers through callbacks, so each request stores
// its answer in an optional and this helper waits until the optional is filled. A further
// benchmark fetches the script's answer once and times just the filling of the tree. The JPEG pair
// encodes the same painted picture into memory.
template <typename Condition>
bool Spin(Condition condition, int timeoutMs = 60000)
{
    return KivoTest::WaitUntil(condition, timeoutMs, 5);
}

// One engine view showing a page of about 20,000 nodes: 2,000 list items of
// an element, a link with two attributes and their texts.
struct TEnginePage {
    QTemporaryDir Folder;
    QWidget Window;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    std::unique_ptr<IWebView> View;

    TEnginePage()
    {
        QString html = QStringLiteral("<!DOCTYPE html><html><head><title>Gross</title></head><body><ul>");
        // Each item makes 12 DOM nodes: six elements, five texts and a comment, so 2,000 items
        // give 24,000. A single arg(i) replaces all three %1 marks.
        for (int i = 0; i < 2000; ++i)
            html += QStringLiteral("<li class='e'><b>Eintrag %1</b><a href='/s/%1' target='_blank'>Link %1</a>"
                                   "<i>kursiv</i><!-- c --><span>x</span><em>y</em></li>").arg(i);
        html += QStringLiteral("</ul></body></html>");
        QFile file(Folder.filePath(QStringLiteral("gross.html")));
        file.open(QIODevice::WriteOnly);
        file.write(html.toUtf8());
        // Closing flushes the text to disk before the engine reads the file.
        file.close();
        Window.resize(1024, 768);
        View = Factory->CreateView(&Window);
        View->Widget()->resize(1024, 768);
        Window.show();
        View->Load(QUrl::fromLocalFile(file.fileName()));
        // The title can be known while the page is still loading, so both conditions are needed.
        Spin([&] { return View->Title() == QStringLiteral("Gross") && !View->IsLoading(); });
    }
};

TEnginePage& Page()
{
    // Kept to the end of the program: the engine goes down with the process.
    static TEnginePage* page = new TEnginePage;
    return *page;
}

void BM_EngineToHtml(benchmark::State& state)
{
    IWebView* view = Page().View.get();
    for (auto _ : state) {
        // Declared inside the loop, so each round starts empty and waits for its own answer. The
        // callback writes to it by reference, so the wait has to come before the end of the round.
        std::optional<int> size;
        view->ToHtml([&](const TScriptResult& result) { size = static_cast<int>(result.Value.toString().size()); });
        Spin([&] { return size.has_value(); });
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_EngineToHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DomTreeInTreeWidget(benchmark::State& state)
{
    IWebView* view = Page().View.get();
    QTreeWidget tree;
    int nodes = 0;
    for (auto _ : state) {
        // The tree is reused, so from the second round on, removing the previous items is part of
        // the measured time.
        tree.clear();
        std::optional<bool> done;
        TPageDocument::GetHTMLTree(view, &tree, [&](bool ok) { done = ok; });
        Spin([&] { return done.has_value(); });
        nodes = 0;
        // The iterator visits nested items too, so this counts the whole tree and not just its top
        // level. The counter reports the last round.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            ++nodes;
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_DomTreeInTreeWidget)->Unit(benchmark::kMillisecond)->UseRealTime();

// The C++ half alone: the script's answer into the tree.
void BM_FillTreeOnly(benchmark::State& state)
{
    IWebView* view = Page().View.get();
    std::optional<QString> json;
    // The script runs once, before the loop, so neither the engine nor the transfer of its answer
    // enters the timing.
    view->RunScript(QStringLiteral(":/js/DomTree.js"), TPageDocument::kMaxTreeNodes,
                    [&](const TScriptResult& result) { json = result.Value.toString(); });
    Spin([&] { return json.has_value(); });
    QTreeWidget tree;
    for (auto _ : state) {
        tree.clear();
        benchmark::DoNotOptimize(TPageDocument::FillTree(&tree, *json));
    }
}
// Real time is used as in the two benchmarks above, so the three results can be set side by side.
BENCHMARK(BM_FillTreeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

QImage Picture()
{
    // A new QImage of this kind holds uninitialized pixels; the gradient below covers the whole
    // area before the text is drawn.
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::darkBlue);
    painter.fillRect(image.rect(), gradient);
    painter.setFont(QFont(QStringLiteral("Sans"), 14));
    // Draws 45 lines, at y = 20, 44 and so on to 1076, so the encoders get sharp edges as well as
    // a smooth gradient.
    for (int y = 20; y < 1080; y += 24)
        painter.drawText(10, y, QStringLiteral("Eine Zeile Text auf der Seite, wie sie ein Bild der Seite zeigt %1").arg(y));
    return image;
}

void BM_JpegWriter(benchmark::State& state)
{
    const QImage image = Picture();
    for (auto _ : state) {
        // A fresh buffer each round, so every encoding starts at position 0 and includes the
        // growth of the memory.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TJpegWriter::Write(image, buffer);
        benchmark::DoNotOptimize(buffer.data().size());
    }
}
BENCHMARK(BM_JpegWriter)->Unit(benchmark::kMillisecond);

void BM_QImageSaveQuality75(benchmark::State& state)
{
    const QImage image = Picture();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file name from which QImage could derive it.
        image.save(&buffer, "JPEG", 75);
        benchmark::DoNotOptimize(buffer.data().size());
    }
}
BENCHMARK(BM_QImageSaveQuality75)->Unit(benchmark::kMillisecond);

}  // namespace
