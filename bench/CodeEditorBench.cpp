// The code editor with a 5 MB page: a plain load without a lexer against the
// same text coloured whole by the HTML lexer, in the same run; and a full
// refresh of the source window's editor from an engine page (the engine's
// source, the text into the coloured editor, its size).

#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/pagetools/CodeEditor.h"

#include "tests/support/EventWait.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

template <typename Condition>
bool Spin(Condition condition, int timeoutMs = 60000)
{
    return KivoTest::WaitUntil(condition, timeoutMs, 5);
}

QString PageOfBytes(qsizetype bytes)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><title>Gross</title>"
                                  "<style>p { color: red }</style><script>var x = 1;</script></head><body>\n");
    int i = 0;
    while (html.size() < bytes) {
        html += QStringLiteral("<div class=\"e%1\"><a href=\"http://seite.test/%1\">Eintrag %1</a> <!-- c -->"
                               "<span style=\"x\">Text &amp; mehr</span></div>\r\n")
                    .arg(i++);
    }
    return html + QStringLiteral("</body></html>\r\n");
}

const QString& FiveMegabytes()
{
    static const QString text = PageOfBytes(5 * 1024 * 1024);
    return text;
}

void BM_PlainLoad(benchmark::State& state)
{
    TCodeEditor editor;
    for (auto _ : state) {
        editor.setText(FiveMegabytes());
        benchmark::DoNotOptimize(editor.length());
    }
}
BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HTMLColouredWhole(benchmark::State& state)
{
    TCodeEditor editor;
    editor.SetLexer(TCodeEditor::TLexer::HTML);
    for (auto _ : state) {
        editor.setText(FiveMegabytes());
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        benchmark::DoNotOptimize(editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED));
    }
}
BENCHMARK(BM_HTMLColouredWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// One engine view showing a page of about 20,000 nodes.
struct TEnginePage {
    QTemporaryDir Folder;
    QWidget Window;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    std::unique_ptr<IWebView> View;

    TEnginePage()
    {
        QFile file(Folder.filePath(QStringLiteral("gross.html")));
        file.open(QIODevice::WriteOnly);
        file.write(PageOfBytes(1024 * 1024).toUtf8());
        file.close();
        Window.resize(1024, 768);
        View = Factory->CreateView(&Window);
        View->Widget()->resize(1024, 768);
        Window.show();
        View->Load(QUrl::fromLocalFile(file.fileName()));
        Spin([&] { return View->Title() == QStringLiteral("Gross") && !View->IsLoading(); });
    }
};

void BM_FullRefreshFromEnginePage(benchmark::State& state)
{
    static TEnginePage* page = new TEnginePage;  // the engine goes down with the process
    TCodeEditor editor;
    editor.SetLexer(TCodeEditor::TLexer::HTML);
    editor.SetHighlightURLs(true);
    QString size;
    for (auto _ : state) {
        std::optional<QString> source;
        TPageDocument::GetHTMLCode(page->View.get(), [&](bool, const QString& text) { source = text; });
        Spin([&] { return source.has_value(); });
        editor.clear();
        editor.setText(*source);
        size = QString::number(TCodeEditor::VisibleLineCount(*source)) + QLatin1Char(' ')
               + QString::number(TCodeEditor::CountWithoutLineEnds(*source));
        QCoreApplication::processEvents();
    }
    state.counters["bytes"] = double(editor.length());
}
BENCHMARK(BM_FullRefreshFromEnginePage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
