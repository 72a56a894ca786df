/*
 * Shows the download options, refresh interval, title and look of one page, and hands the edited
 * values back through getters. SetPage fills the controls; afterwards Options, PageState and
 * BlockChecked read them, and nothing here writes to a page. The bits passed to SetPage stay in
 * m_options, so that those without a list item survive the round trip. List rows, kItemTexts and
 * ItemOptions share one index. The two standard buttons act at once through the callbacks in
 * m_standard, whether or not the dialog is accepted later.
 */
#include "browser/pagetools/IEOptionForm.h"

#include "ui_IEOptionForm.h"

#include "browser/settings/LanguagePack.h"

#include <QEvent>
#include <QListWidgetItem>

namespace {

using namespace DownloadOption;

// Text numbers of the eleven items.
constexpr std::array<int, 11> kItemTexts{752, 753, 754, 755, 756, 757, 758, 759, 760, 761, 762};

// Looks the bit up in the key table. A bit that has no entry there counts as without effect, so
// its item ends up disabled.
bool HasEffect(TDownloadOptions option)
{
    for (const TDownloadOptionKey& key : TDownloadOptionSet::Keys()) {
        if (key.Bit == option)
            return key.HasEffect;
    }
    return false;
}

}  // namespace

const std::array<TDownloadOptions, 11>& TIEOptionForm::ItemOptions()
{
    static const std::array<TDownloadOptions, 11> options{BGSOUNDS,    DLIMAGES,          FORCEOFFLINE,
                                                          NO_DLACTIVEXCTLS, NO_FRAMEDOWNLOAD, NO_JAVA,
                                                          NO_RUNACTIVEXCTLS, NO_SCRIPTS,   VIDEOS,
                                                          RESYNCHRONIZE, PRAGMA_NO_CACHE};
    return options;
}

TIEOptionForm::TIEOptionForm(TStandard standard, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TIEOptionForm>())
    , m_standard(std::move(standard))
{
    ui->setupUi(this);
    for (std::size_t i = 0; i < ItemOptions().size(); ++i) {
        auto* item = new QListWidgetItem(ui->OptCheckListBox);
        // Leaving out ItemIsEnabled only stops the user. TickItems can still set the tick by code,
        // and Options reads it like the others.
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        // Options the engine has no equivalent for keep their state, disabled.
        if (HasEffect(ItemOptions()[i]))
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(Qt::Unchecked);
    }
    // These boxes are still filled by SetPage and read by PageState, so a page's values pass
    // through unchanged although nobody can click them.
    for (QCheckBox* box : {ui->No3DBorderCheckBox, ui->UseFlatScrollbarsCheckBox, ui->ThemeCheckBox,
                           ui->DisablePICSCheckBox})
        box->setEnabled(false);
    // Needs the items made above, because it walks the list and reads their enabled flag.
    ApplyTexts();
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SetAsStdButton, &QPushButton::clicked, this, &TIEOptionForm::BitBtn1Click);
    connect(ui->LoadStdBtn, &QPushButton::clicked, this, &TIEOptionForm::SetStdClick);
    // clicked comes from the user only, not from setChecked. Code that sets these controls must
    // therefore call the handler itself, as SetPage does.
    connect(ui->AutoRefreshCheckBox, &QCheckBox::clicked, this, &TIEOptionForm::AutoRefreshCheckBoxClick);
    for (QRadioButton* choice : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3, ui->RadioButton4,
                                 ui->RadioButton5, ui->RadioButton6})
        connect(choice, &QRadioButton::clicked, this, &TIEOptionForm::RadioButton6Click);
    ui->PageControl->setCurrentIndex(0);
    AutoRefreshCheckBoxClick();
}

TIEOptionForm::~TIEOptionForm() = default;

// Maps seconds to a radio button: 60 is found at index 3 and gives choice 3, while 45 is no fixed
// interval and gives choice 5 with 45 seconds. Own values are clamped, so 0 becomes 3 and 50000
// becomes 20000. For a fixed choice the returned seconds are just the field's 3, which SetPage
// does not use.
TIEOptionForm::TIntervalChoice TIEOptionForm::ChoiceOfInterval(int seconds)
{
    for (std::size_t i = 0; i < kIntervals.size(); ++i) {
        if (kIntervals[i] == seconds)
            return {int(i), 3};
    }
    return {5, std::clamp(seconds, 3, 20000)};
}

void TIEOptionForm::ApplyTexts()
{
    for (int i = 0; i < ui->OptCheckListBox->count(); ++i) {
        QListWidgetItem* item = ui->OptCheckListBox->item(i);
        item->setText(LangText(kItemTexts[std::size_t(i)]));
        item->setToolTip(item->flags().testFlag(Qt::ItemIsEnabled) ? QString() : LangText(788));
    }
    for (QCheckBox* box : {ui->No3DBorderCheckBox, ui->UseFlatScrollbarsCheckBox, ui->ThemeCheckBox,
                           ui->DisablePICSCheckBox})
        box->setToolTip(LangText(788));
    // A null name means that SetPage has not run yet; the title then stays as the ui file set it.
    if (!m_locationName.isNull())
        setWindowTitle(LanguagePack().Format(230, {m_locationName}));
}

// Changes the ticks only. m_options keeps the bits of the page, so loading the standard does not
// touch options without an item.
void TIEOptionForm::TickItems(TDownloadOptions options)
{
    for (std::size_t i = 0; i < ItemOptions().size(); ++i)
        ui->OptCheckListBox->item(int(i))->setCheckState(options & ItemOptions()[i] ? Qt::Checked : Qt::Unchecked);
}

void TIEOptionForm::SetPage(const QString& locationName, TDownloadOptions options, const TPageState* page)
{
    // Null is turned into empty, since ApplyTexts takes null as "no page yet". The name must be
    // set before ApplyTexts builds the title from it.
    m_locationName = locationName.isNull() ? QStringLiteral("") : locationName;
    m_options = options;
    ApplyTexts();
    TickItems(options);
    ui->BlockCheckBox->setChecked(false);
    if (!page)
        return;
    ui->AutoRefreshCheckBox->setChecked(page->AutoRefresh);
    const TIntervalChoice choice = ChoiceOfInterval(page->AutoRefreshSeconds);
    const std::array<QRadioButton*, 6> choices{ui->RadioButton1, ui->RadioButton2, ui->RadioButton3,
                                               ui->RadioButton4, ui->RadioButton5, ui->RadioButton6};
    choices[std::size_t(choice.Choice)]->setChecked(true);
    // With a fixed interval the spin box keeps its former value.
    if (choice.Choice == 5)
        ui->RefreshIntervalSpinEdit->setValue(choice.Seconds);
    ui->NameEdit->setText(page->Title);
    ui->KeepNameCheckBox->setChecked(page->KeepName);
    const std::array<QCheckBox*, 5> boxes{ui->No3DBorderCheckBox, ui->UseFlatScrollbarsCheckBox,
                                          ui->NoScrollbarsCheckBox, ui->ThemeCheckBox, ui->DisablePICSCheckBox};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(page->Appearance[i]);
    // setChecked above emitted no clicked signal, so the enabled states are brought in line here.
    AutoRefreshCheckBoxClick();
}

// Starts from the page's own bits and sets or clears just those with an item. A bit outside
// ItemOptions that came in through SetPage therefore goes out as it was.
TDownloadOptions TIEOptionForm::Options() const
{
    TDownloadOptions options = m_options;
    for (std::size_t i = 0; i < ItemOptions().size(); ++i) {
        if (ui->OptCheckListBox->item(int(i))->checkState() == Qt::Checked)
            options |= ItemOptions()[i];
        else
            options &= ~ItemOptions()[i];
    }
    return options;
}

TIEOptionForm::TPageState TIEOptionForm::PageState() const
{
    TPageState state;
    state.AutoRefresh = ui->AutoRefreshCheckBox->isChecked();
    const std::array<QRadioButton*, 5> choices{ui->RadioButton1, ui->RadioButton2, ui->RadioButton3,
                                               ui->RadioButton4, ui->RadioButton5};
    // The sixth choice is the fallback: the spin box value stands unless one of the five fixed
    // buttons is checked, whose interval then replaces it.
    state.AutoRefreshSeconds = ui->RefreshIntervalSpinEdit->value();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i]->isChecked()) {
            state.AutoRefreshSeconds = kIntervals[i];
            break;
        }
    }
    state.Title = ui->NameEdit->text();
    state.KeepName = ui->KeepNameCheckBox->isChecked();
    const std::array<QCheckBox*, 5> boxes{ui->No3DBorderCheckBox, ui->UseFlatScrollbarsCheckBox,
                                          ui->NoScrollbarsCheckBox, ui->ThemeCheckBox, ui->DisablePICSCheckBox};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        state.Appearance[i] = boxes[i]->isChecked();
    return state;
}

bool TIEOptionForm::BlockChecked() const
{
    return ui->BlockCheckBox->isChecked();
}

void TIEOptionForm::BitBtn1Click()
{
    // The options without an item are not part of the standard.
    TDownloadOptions standard = 0;
    for (std::size_t i = 0; i < ItemOptions().size(); ++i) {
        if (ui->OptCheckListBox->item(int(i))->checkState() == Qt::Checked)
            standard |= ItemOptions()[i];
    }
    if (m_standard.Save)
        m_standard.Save(standard);
}

void TIEOptionForm::SetStdClick()
{
    // Only the ticks change here; the page sees the loaded options when the caller reads Options.
    if (m_standard.Load)
        TickItems(m_standard.Load());
}

// Switches the whole interval group first and lets RadioButton6Click narrow it afterwards. In the
// other order the loop would enable the seconds field even with a fixed interval chosen.
void TIEOptionForm::AutoRefreshCheckBoxClick()
{
    const bool on = ui->AutoRefreshCheckBox->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->RadioButton1, ui->RadioButton2, ui->RadioButton3,
                                                           ui->RadioButton4, ui->RadioButton5, ui->RadioButton6,
                                                           ui->RefreshIntervalSpinEdit, ui->SecondsLabel})
        widget->setEnabled(on);
    RadioButton6Click();
}

void TIEOptionForm::RadioButton6Click()
{
    // With the refresh off the group stays disabled; going on would enable the seconds field again
    // whenever the sixth button is checked.
    if (!ui->AutoRefreshCheckBox->isChecked())
        return;
    const bool own = ui->RadioButton6->isChecked();
    ui->RefreshIntervalSpinEdit->setEnabled(own);
    ui->SecondsLabel->setEnabled(own);
}

void TIEOptionForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts back the texts of the ui file, so ApplyTexts has to follow with those set by code.
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}
