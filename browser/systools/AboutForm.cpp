/*
 * Shows facts about the program, the computer and its network interfaces in a dialog. The
 * constructor fills everything once through FormShow and then starts a timer that renews the
 * running time and the memory rows each second. Rows are found again by the text number stored in
 * them, not by their label, so they can be updated in whatever language is shown. A language
 * change fills the dialog anew.
 */
#include "browser/systools/AboutForm.h"

#include "ui_AboutForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/systools/SystemFacts.h"

#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QSysInfo>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

namespace {

// Each number serves twice: as the language text of the row's label and as the key by which
// RowValue and UpdateMemoryRows find the row. Two rows must therefore not share a number.
enum : int {
    kOSRow = 945,
    kEngineRow = 946,
    kIPRow = 947,
    kMACRow = 948,
    kCPURow = 949,
    kClockRow = 950,
    kTotalRAMRow = 951,
    kUsedRAMRow = 952,
    kFreeRAMRow = 953,
    kUserRow = 954,
    kComputerRow = 955,
    kStartModeRow = 956,
    kProxyRow = 957,
    kProxyServerRow = 958,
    kProxyPortRow = 959,
    kPCRow = 960,
    kBIOSRow = 961,
    kVMwareRow = 962,
};
constexpr int kEnabledText = 963;
constexpr int kDisabledText = 964;
constexpr int kNotSetText = 965;
constexpr int kNormalStartText = 966;
constexpr int kRescueText = 967;
constexpr int kBootModeErrorText = 968;
constexpr int kActiveText = 969;
constexpr int kInactiveText = 970;
constexpr int kNoMACText = 971;
constexpr int kStartsText = 972;
constexpr int kPagesText = 973;
constexpr int kRuntimeText = 974;
constexpr int kVersionText = 984;
constexpr int kLinkText = 941;
constexpr int kUnknownText = 986;
constexpr int kRowNumberRole = Qt::UserRole + 1;

QString KB(qint64 kb)
{
    return QLocale().toString(kb) + QStringLiteral(" KB");
}

QString OrUnknown(const QString& text)
{
    return text.isEmpty() ? LangText(kUnknownText) : text;
}

QString UserName()
{
    // The effective user is asked for. getpwuid returns null when there is no entry, and its
    // storage is reused by later calls, so the name is copied at once.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return LangText(kUnknownText);
}

}  // namespace

TAboutForm::TAboutForm(const TFacts& facts, QWidget* parent)
    : QDialog(parent), ui(new Ui::TAboutForm), m_facts(facts), m_runtimeTimer(new QTimer(this))
{
    ui->setupUi(this);
    m_runtimeTimer->setInterval(1000);
    connect(m_runtimeTimer, &QTimer::timeout, this, &TAboutForm::RuntimeTimerTimer);
    ui->KivoImage->setPixmap(QIcon(QStringLiteral(":/icons/MainIcon.png")).pixmap(64, 64));
    ui->LinkLabel->setTextFormat(Qt::RichText);
    ui->LinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label only reports the click; the address is opened by the OpenSite callback, and
    // without one nothing happens.
    connect(ui->LinkLabel, &QLabel::linkActivated, this, [this] {
        if (m_facts.OpenSite)
            m_facts.OpenSite(m_facts.MakerSite);
    });
    // Called directly, so the rows exist before the first timer tick looks for them.
    FormShow();
    m_runtimeTimer->start();
}

TAboutForm::~TAboutForm()
{
    delete ui;
}

// Runs again on every language change, so it must be repeatable: the row list is cleared before it
// is filled. It also returns to the first tab and puts the focus on the OK button.
void TAboutForm::FormShow()
{
    ui->PageControl->setCurrentIndex(0);
    ui->OKButton->setFocus();
    ui->VersionLabel->setText(LanguagePack().Format(kVersionText, {m_facts.Version}));
    ApplyLink();
    ui->NumberOfStartsLabel->setText(LanguagePack().Format(kStartsText, {QString::number(m_facts.NumberOfStarts)}));
    ui->SessionLabel->setText(LanguagePack().Format(kPagesText, {QString::number(m_facts.SessionPages)}));
    ui->Editor->clear();
    const QString& root = m_facts.Root;
    AddRow(kOSRow, SystemFacts::OperatingSystem(root));
    AddRow(kEngineRow, OrUnknown(m_facts.EngineVersion));
    AddRow(kIPRow, SystemFacts::ComputerIP());
    const QString mac = SystemFacts::MACAddress();
    AddRow(kMACRow, mac.isEmpty() ? LangText(kNoMACText) : mac);
    AddRow(kCPURow, OrUnknown(SystemFacts::CPUName(root)));
    const double mhz = SystemFacts::CPUSpeedMHz(root);
    // A speed of zero or less counts as not known.
    AddRow(kClockRow, mhz > 0 ? QLocale().toString(mhz, 'f', 2) + QStringLiteral(" MHz") : LangText(kUnknownText));
    // The three memory rows are added empty to fix their place in the list; UpdateMemoryRows fills
    // them now and on each tick.
    AddRow(kTotalRAMRow, QString());
    AddRow(kUsedRAMRow, QString());
    AddRow(kFreeRAMRow, QString());
    UpdateMemoryRows();
    AddRow(kUserRow, UserName());
    AddRow(kComputerRow, QSysInfo::machineHostName());
    switch (SystemFacts::BootMode(root)) {
    case TBootMode::Normal: AddRow(kStartModeRow, LangText(kNormalStartText)); break;
    case TBootMode::Rescue: AddRow(kStartModeRow, LangText(kRescueText)); break;
    case TBootMode::Unknown: AddRow(kStartModeRow, LangText(kBootModeErrorText)); break;
    }
    const TProxyFacts proxy = SystemFacts::SplitProxy(m_facts.ProxyText);
    // Shown as enabled only when the flag is set and a server was found; a flag without a server
    // reads as disabled.
    AddRow(kProxyRow, LangText(m_facts.ProxyEnabled && !proxy.Server.isEmpty() ? kEnabledText : kDisabledText));
    AddRow(kProxyServerRow, proxy.Server.isEmpty() ? LangText(kNotSetText) : proxy.Server);
    AddRow(kProxyPortRow, QString::number(proxy.Port));
    // Unlike the rows above, this one and the BIOS date are left out when there is no value.
    if (const QString product = SystemFacts::DMI(root, QStringLiteral("product_name")); !product.isEmpty())
        AddRow(kPCRow, product);
    if (const QString date = SystemFacts::DMI(root, QStringLiteral("bios_date")); !date.isEmpty())
        AddRow(kBIOSRow, date);
    FillNetListView();
    AddRow(kVMwareRow, LangText(SystemFacts::IsVMware(root) ? kActiveText : kInactiveText));
    ui->Editor->resizeColumnToContents(0);
    // Called once by hand, or the running time would stay blank until the first tick a second
    // later.
    RuntimeTimerTimer();
}

void TAboutForm::ApplyLink()
{
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a "%2F" in the encoded address would be taken for the second marker. Escaping turns
    // "&" into "&amp;" so the address stays within its attribute.
    ui->LinkLabel->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(m_facts.MakerSite.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                    LangText(kLinkText).toHtmlEscaped()));
}

void TAboutForm::AddRow(int nameText, const QString& value)
{
    // Constructed with the tree as parent, the item adds itself at the end and belongs to the
    // tree, which deletes it on clear.
    auto* item = new QTreeWidgetItem(ui->Editor, {LangText(nameText), value});
    item->setData(0, kRowNumberRole, nameText);
}

// Searches by the stored number and returns the value column. An empty string can mean an empty
// value or a row that was left out.
QString TAboutForm::RowValue(int nameText) const
{
    for (int i = 0; i < ui->Editor->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui->Editor->topLevelItem(i);
        if (item->data(0, kRowNumberRole).toInt() == nameText)
            return item->text(1);
    }
    return {};
}

void TAboutForm::UpdateMemoryRows()
{
    // Read once for all three rows, so they show the same moment. Without a reading each of them
    // shows the text for unknown.
    const std::optional<TMemoryFacts> memory = SystemFacts::Memory(m_facts.Root);
    for (int i = 0; i < ui->Editor->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->Editor->topLevelItem(i);
        switch (item->data(0, kRowNumberRole).toInt()) {
        case kTotalRAMRow: item->setText(1, memory ? KB(memory->TotalKB) : LangText(kUnknownText)); break;
        case kUsedRAMRow:
            item->setText(1, memory ? QString::number(memory->LoadPercent) + QStringLiteral(" %") : LangText(kUnknownText));
            break;
        case kFreeRAMRow: item->setText(1, memory ? KB(memory->AvailableKB) : LangText(kUnknownText)); break;
        default: break;
        }
    }
}

void TAboutForm::FillNetListView()
{
    ui->ListView->clear();
    for (const TInterfaceFacts& facts : SystemFacts::Interfaces()) {
        // The list view owns the new items, so clearing it above is enough to remove the old ones.
        new QTreeWidgetItem(ui->ListView, {facts.Address, facts.Mask, facts.Broadcast,
                                           LangText(facts.Up ? 987 : 988), LangText(facts.CanBroadcast ? 989 : 990),
                                           LangText(facts.Loopback ? 991 : 992) + QStringLiteral(" (") + facts.Name +
                                               QLatin1Char(')')});
    }
}

void TAboutForm::RuntimeTimerTimer()
{
    // StartTickMs must come from the same clock as MonotonicMs: a start at 5000 and a reading of
    // 65000 give 60000 ms.
    ui->RuntimeText->setText(LanguagePack().Format(
        kRuntimeText, {SystemFacts::RunTime(SystemFacts::MonotonicMs() - m_facts.StartTickMs)}));
    UpdateMemoryRows();
}

void TAboutForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's fixed texts are translated first, because this can overwrite labels that
        // FormShow then fills with their current values.
        ui->retranslateUi(this);
        FormShow();
    }
    QDialog::changeEvent(event);
}
