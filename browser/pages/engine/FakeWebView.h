#pragma once

// A web view without an engine, for tests of the page list and the main window:
// it records what it was asked to do and lets the test play the engine's events.

#include "browser/pages/engine/WebView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class TFakeWebView : public IWebView {
    Q_OBJECT
public:
    explicit TFakeWebView(QWidget* parent);
    ~TFakeWebView() override;

    QWidget* Widget() override { return m_widget; }
    void Load(const QUrl& url) override;
    void Reload() override { ++ReloadCount; }
    void Stop() override { m_loading = false; }
    void Back() override {}
    void Forward() override {}
    QUrl Url() const override { return m_url; }
    QString Title() const override { return m_title; }
    bool IsLoading() const override { return m_loading; }
    int LoadProgress() const override { return m_progress; }
    bool CanGoBack() const override { return false; }
    bool CanGoForward() const override { return false; }
    double ZoomFactor() const override { return m_zoom; }
    void SetZoomFactor(double factor) override { m_zoom = factor; }
    // Scripts are answered by the test through FinishScripts, or fail with the page.
    void RunScript(const QString& resource, const QJsonValue& input, TScriptCallback done,
                   int timeoutMs = 10000) override;
    void ApplyPageOptions(const TPageOptions& options) override { Options = options; }
    // The address last loaded counts as the user's action, as do the clicks
    // the test plays (UserGestures), once each.
    bool TakeUserGesture(const QUrl& url) override;
    int UserGestures = 0;
    QList<TBackEntry> BackEntries(int max) const override { return BackList.mid(0, max); }
    void GoBack(int steps) override { WentBack.append(steps); }
    void CopySelection() override { ++CopyCount; }
    // Print jobs and saves are recorded and answered with PrintAnswer and SaveAnswer.
    void Print(QPrinter* printer, std::function<void(bool ok)> done) override;
    void PrintToPdf(std::function<void(const QByteArray& pdf)> done) override;
    void Save(const QString& fileName, TSaveFormat format, std::function<void(bool ok)> done) override;
    int PrintCount = 0;
    bool PrintAnswer = true;
    QByteArray PdfAnswer;
    QStringList Saved;
    bool SaveAnswer = true;
    // The back history the page pretends to have, nearest first; the steps asked for.
    QList<TBackEntry> BackList;
    QList<int> WentBack;
    int CopyCount = 0;
    // Recorded and answered at once with FindAnswer.
    void FindText(const QString& text, bool backward, bool caseSensitive, TFindCallback done) override
    {
        Finds.append({text, backward, caseSensitive});
        if (done)
            done(FindAnswer);
    }
    struct TFind {
        QString Text;
        bool Backward = false;
        bool CaseSensitive = false;
    };
    QList<TFind> Finds;
    TFindResult FindAnswer{true, 0, 0};
    // Answered like a script (FinishScripts with the HTML as a string).
    void ToHtml(TScriptCallback done, int timeoutMs = 10000) override
    {
        RunScript(QStringLiteral("toHtml"), QJsonValue(), std::move(done), timeoutMs);
    }

    // Plays a completed load of the last requested address with this title.
    void FinishLoad(const QString& title, bool ok = true);
    void SetTitle(const QString& title);
    void RequestClose() { Q_EMIT CloseRequested(); }
    // Plays a new-window request; returns the handled request.
    TNewWindowRequest RequestNewWindow(bool userInitiated, const QUrl& url = {});
    // Plays a script box of the page; returns the answered request.
    TScriptDialogRequest ShowScriptDialog(TScriptDialogKind kind, const QString& message)
    {
        TScriptDialogRequest request;
        request.Kind = kind;
        request.Message = message;
        Q_EMIT ScriptDialogRequested(request);
        return request;
    }
    // Plays a mouse click of the user in the page.
    void Click() { Q_EMIT UserClicked(); }
    void FinishScripts(const QJsonValue& value);

    QList<QUrl> Loads;
    int ReloadCount = 0;
    TPageOptions Options;
    QList<QString> ScriptResources;

private:
    void FailScripts(const QString& reason);

    QPointer<QWidget> m_widget;
    QUrl m_url;
    QUrl m_given;
    QString m_title;
    bool m_loading = false;
    int m_progress = 0;
    double m_zoom = 1.0;
    QList<TScriptCallback> m_scripts;
};

class TFakeWebViewFactory : public IWebViewFactory {
public:
    std::unique_ptr<IWebView> CreateView(QWidget* parent) override;
    void SetUserAgent(const QString& agent) override { UserAgent = agent; }
    // Every view made so far, in order; entries become null when a page closes.
    QList<QPointer<TFakeWebView>> Views;
    // What pages would send now; empty: the engine's own.
    QString UserAgent;
};
