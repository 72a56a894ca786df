#pragma once

// The page options "Seitenoptionen": the download options of one page, the
// look of its browser, its automatic refresh and name, and whether its address
// goes on the black list. The two standard buttons read and write the options
// that new pages start with.

#include "browser/pages/DownloadOptions.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TIEOptionForm;
}

class TIEOptionForm : public QDialog {
    Q_OBJECT
public:
    // What the dialog edits of a page.
    struct TPageState {
        bool AutoRefresh = false;
        int AutoRefreshSeconds = 0;
        QString Title;
        bool KeepName = false;
        // No3DBorder, UseFlatScrollBars, NoScrollbars, UseTheme, DisablePICS.
        std::array<bool, 5> Appearance{};
        bool operator==(const TPageState&) const = default;
    };
    struct TStandard {
        // "Standard festlegen": the options become the standard and are stored.
        std::function<void(TDownloadOptions)> Save;
        // "Standard laden": the stored settings are read anew; their options.
        std::function<TDownloadOptions()> Load;
    };

    explicit TIEOptionForm(TStandard standard = {}, QWidget* parent = nullptr);
    ~TIEOptionForm() override;

    // The eleven options with an item, in item order.
    static const std::array<TDownloadOptions, 11>& ItemOptions();
    // The choice (0 to 5) and the seconds field for an interval.
    struct TIntervalChoice {
        int Choice = 5;
        int Seconds = 3;
    };
    static TIntervalChoice ChoiceOfInterval(int seconds);
    static constexpr std::array<int, 5> kIntervals{5, 15, 30, 60, 300};

    // FormCreate for one page; without a page state (page not found) the
    // refresh page keeps its start.
    void SetPage(const QString& locationName, TDownloadOptions options, const TPageState* page);
    // The remembered options with the eleven ticks applied; the others unchanged.
    TDownloadOptions Options() const;
    TPageState PageState() const;
    bool BlockChecked() const;

    void BitBtn1Click();
    void SetStdClick();
    void AutoRefreshCheckBoxClick();
    void RadioButton6Click();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();
    void TickItems(TDownloadOptions options);

    std::unique_ptr<Ui::TIEOptionForm> ui;
    TStandard m_standard;
    TDownloadOptions m_options = 0;
    QString m_locationName;
};
