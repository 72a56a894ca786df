// A language switch with 20 pages and every dialog open, and the options
// dialog opened over a block list of 1,000 patterns. One frame is 16 ms; the
// dialog should open within 100 ms.

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/ChooseLangForm.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/OpenSitesForm.h"
#include "browser/settings/OptionsForm.h"
#include "browser/shell/BlockURLForm.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/EditBlockForm.h"
#include "browser/shell/GetURLForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/MultiSelectForm.h"
#include "browser/shell/SearchForm.h"
#include "browser/sites/AddSiteToGroupForm.h"
#include "browser/sites/AliasForm.h"
#include "browser/sites/AutologinForm.h"
#include "browser/sites/GroupForm.h"

#include "PrivateHome.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using KivoBench::TPrivateHome;

// Times two operations on a main window that gets a fake web view factory: switching the language
// with pages and dialogs open, and opening the options dialog over a long block list. Each
// benchmark builds its own home, factory, dialog service and window before its loop and closes the
// window after it. The language benchmark calls this function after each switch; it delivers the
// pending LanguageChange events to all receivers and leaves other event types, such as paint
// requests, in the queue.
void DeliverLanguageChange()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void BM_LanguageSwitch(benchmark::State& state)
{
    // Home, factory and dialog service are declared before the window, so they exist when it is
    // built and are destroyed after it.
    TPrivateHome home;
    TFakeWebViewFactory factory;
    TMessageBoxDialogService dialogs;
    TMainForm main(factory, dialogs);
    main.show();
    for (int i = 0; i < 20; ++i)
        main.OpenInNewPage(QStringLiteral("http://page%1.test/").arg(i));
    // Nothing here deletes these dialogs; each gets the main window as its last argument, the
    // usual Qt way to hand a widget to its parent. The vector just serves to show them.
    std::vector<QWidget*> windows{new TBlockURLForm(&main), new TEditBlockForm(&main), new TMultiSelectForm(&main),
                                  new TOpenSitesForm(&main), new TChooseLangForm(&main)};
    auto* options = new TOptionsForm(dialogs, {}, &main);
    options->SetData(TOptionsData::FromSettings(main.Settings(), main.Proxies), {}, false);
    windows.push_back(options);
    // The dialogs over the user's lists, with the lists of a fresh start.
    const TXIniClass& settings = main.Settings();
    QStringList groupNames;
    for (const TGroupData& group : main.Groups)
        groupNames.append(group.Name);
    windows.insert(windows.end(),
                   {new TSearchForm(main.SearchWords, settings.SearchNames, settings.StandardSearchEngine, &main),
                    new TGetURLForm(main.TypedURLs, {}, &main), new TAliasForm(settings.Aliases, &main),
                    new TAutologinForm(main.Logins, -1, dialogs, &main),
                    new TGroupForm(main.Groups, settings.StartUpGroup, dialogs, &main),
                    new TAddSiteToGroupForm(groupNames, false, &main)});
    for (QWidget* window : windows)
        window->show();
    // Language events left over from the set-up are delivered here, so the first timed round does
    // not pay for them.
    DeliverLanguageChange();
    bool english = false;
    for (auto _ : state) {
        // The flag flips first, so round one asks for English, round two for the built-in
        // language, and so on; no round repeats the name of the one before.
        english = !english;
        main.ChangeLanguage(english ? QStringLiteral("English") : TLanguagePack::BuiltInName);
        DeliverLanguageChange();
    }
    // An odd number of rounds ends in English, so the built-in language is set again before
    // closing.
    main.ChangeLanguage(TLanguagePack::BuiltInName);
    DeliverLanguageChange();
    main.CloseWithoutAsking();
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

void BM_OptionsOpenWith1000Patterns(benchmark::State& state)
{
    TPrivateHome home;
    TFakeWebViewFactory factory;
    TMessageBoxDialogService dialogs;
    TMainForm main(factory, dialogs);
    main.show();
    TOptionsData data = TOptionsData::FromSettings(main.Settings(), main.Proxies);
    // The list is emptied first, so the dialog gets exactly the 1,000 patterns added below.
    data.BlockedURLs.clear();
    for (int i = 0; i < 1000; ++i)
        data.BlockedURLs.append(QStringLiteral("*werbung%1.example.org/banner/*").arg(i));
    for (auto _ : state) {
        // The dialog lives for one round, so its construction, filling, first display and
        // destruction are all timed.
        TOptionsForm options(dialogs, {}, &main);
        options.SetData(data, {}, false);
        options.show();
        // show() leaves part of the work to queued events; handling them here counts it as opening
        // time.
        QCoreApplication::processEvents();
    }
    main.CloseWithoutAsking();
}
BENCHMARK(BM_OptionsOpenWith1000Patterns)->Unit(benchmark::kMillisecond);

}  // namespace
