/*
 * The constructor builds the whole dialog at once. NewMeasurementRule::Build turns the inputs and
 * the catalogue into entries, and each entry becomes a list item with a drawn tile icon, its key
 * and its description stored in item roles. Highlighting an item, by click, arrow key,
 * setCurrentRow or HighlightKey, copies that description into the label. New, a double-click or
 * Return calls ButtonClick(0), which hands back the highlighted caption. Cancel and Escape call
 * ButtonClick(1), and the close box goes through reject. Escape is caught by an event filter on
 * the dialog and on each of its children, so it always ends in ButtonClick(1).
 */
#include "FNewMeasurement.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Custom item roles, both at or above Qt::UserRole so they never collide with the item's text or
// icon. The key is what HighlightKey and Keys match.
constexpr int kKeyRole = Qt::UserRole;
// The description is what ItemHighlighted copies into the label.
constexpr int kDescriptionRole = Qt::UserRole + 1;

// The large icons of ilsIcons, drawn rather than loaded: a tile with the kind's short name.
QIcon KindIcon(const QString& iconKey) {
    // Each icon key is matched exactly against this table. A key that is not in it keeps the grey
    // fallback below.
    struct Look { const char* key; const char* text; QColor colour; };
    static const Look looks[] = {
        {"TCSPC", "TCSPC", QColor(0x2e, 0x6d, 0xb4)},
        {"ANI", "ANI", QColor(0x7a, 0x3e, 0x9d)},
        {"SS", "SS", QColor(0x2e, 0x8b, 0x57)},
        {"TRES", "TRES", QColor(0xc0, 0x6a, 0x1c)},
        {"MCS", "MCS", QColor(0x8b, 0x5a, 0x2b)},
        {"SEQTCSPC", "SEQ", QColor(0x1f, 0x8a, 0x8a)},
        {"TURRET", "TUR", QColor(0x6b, 0x6b, 0x6b)},
        {"MRV", "MRV", QColor(0xb0, 0x30, 0x30)},
        {"TEMP", "TEMP", QColor(0xd0, 0x40, 0x20)},
        {"MICROSCOPE_SINGLE_TCSPC", "uPT", QColor(0x30, 0x50, 0x90)},
        {"MICROSCOPE_SCANNING_TCSPC", "uMAP", QColor(0x20, 0x40, 0x70)},
        {"lt", "LT", QColor(0x50, 0x50, 0x50)},
    };
    // Fallback for an unknown key: grey, with the key's first four characters. For example,
    // "ABCDEF" is drawn as "ABCD".
    QColor colour(0x50, 0x50, 0x50);
    QString text = iconKey.left(4);
    for (const Look& l : looks)
        if (iconKey == QLatin1String(l.key)) {
            colour = l.colour;
            text = QString::fromLatin1(l.text);
        }
    // 32 by 32 pixels, the same icon size the list is given in the constructor.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    // Inset from the edges so the antialiased border stroke stays inside the 32-pixel tile.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont f(QStringLiteral("Sans"));
    // Four-letter texts such as "uMAP" or "TEMP" get 8 px so they fit the tile; texts of three
    // letters or fewer get 10 px.
    f.setPixelSize(text.size() > 3 ? 8 : 10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
    return QIcon(pm);
}

} // namespace

// The window flags give a title, a system menu and a close box, with no minimize or maximize
// buttons.
FNewMeasurement::FNewMeasurement(const NewMeasurementRule::Inputs& inputs,
                                 const NewMeasurementRule::Catalogue& catalogue, qint32* fastMCSmode,
                                 QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FNewMeasurement"));
    setWindowTitle(QStringLiteral("New Measurement"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_lvNew = new QListWidget(this);
    m_lvNew->setObjectName(QStringLiteral("lvNew"));
    m_lvNew->setViewMode(QListView::IconMode);
    m_lvNew->setIconSize(QSize(32, 32));
    // Each entry takes a 108 by 76 cell. The sizing after the list is filled reads this grid size
    // back.
    m_lvNew->setGridSize(QSize(108, 76));
    m_lvNew->setMovement(QListView::Static);
    m_lvNew->setResizeMode(QListView::Adjust);
    m_lvNew->setWordWrap(true);
    m_lvNew->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvNew->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvNew->setMinimumSize(460, 240);

    m_lblDescriptionInfo = new QLabel(QStringLiteral("Measurement Description:"), this);
    auto* picDescription = new QFrame(this);
    picDescription->setObjectName(QStringLiteral("picDescription"));
    m_lblDescription = new QLabel(NewMeasurementRule::InitialDescription(), picDescription);
    m_lblDescription->setObjectName(QStringLiteral("lblDescription"));
    m_lblDescription->setWordWrap(true);
    m_lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* descLayout = new QVBoxLayout(picDescription);
    descLayout->addWidget(m_lblDescription);
    picDescription->setMinimumHeight(56);

    m_cmdButton[0] = new QPushButton(QStringLiteral("&New"), this);
    m_cmdButton[1] = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdButton[0]->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdButton[0]);
    buttons->addWidget(m_cmdButton[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lvNew, 1);
    layout->addWidget(m_lblDescriptionInfo);
    layout->addWidget(picDescription);
    layout->addLayout(buttons);
    // The dialog takes exactly its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);   // fixed border

    // Load.
    MGlobals::SetWindowEdge(m_lvNew, true);
    MGlobals::SetWindowEdge(picDescription, true);
    // Cancel reads true until New succeeds, so the dialog reports cancelled whenever it is left
    // any other way.
    m_cancel = true;
    m_selected.clear();
    const NewMeasurementRule::Result list = NewMeasurementRule::Build(inputs, catalogue);
    // Build's reasoning lines go to the debug log at level 2.
    for (const QString& line : list.Log) MDebug::LogMessage(line, 2);
    // Filled whether or not the user later picks an entry.
    if (fastMCSmode) *fastMCSmode = list.FastMCSMode;
    for (const NewMeasurementRule::Entry& e : list.Entries) {
        auto* item = new QListWidgetItem(KindIcon(e.Icon), e.Caption, m_lvNew);
        item->setData(kKeyRole, e.Key);
        item->setData(kDescriptionRole, e.Description);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // With no entries, New stays disabled.
    m_cmdButton[0]->setEnabled(!list.Entries.empty());
    // The form's first text describes TCSPC; with nothing offered it would describe a mode this
    // instrument cannot run.
    if (list.Entries.empty()) m_lblDescription->clear();
    // The list shows every offered kind without scrolling: four to a row, as many rows as
    // they need (three at least, the list's size with few kinds).
    const int kindColumns = 4;
    // Rows are a ceiling division, with a floor of three. For example, 9 entries give (9+3)/4 = 3
    // rows, 13 give 4 rows, and 2 give max(3, 1) = 3 rows.
    const int kindRows = std::max(3, (m_lvNew->count() + kindColumns - 1) / kindColumns);
    const QSize cell = m_lvNew->gridSize();
    // Allows for the frame on both sides, the spacing and 4 px of slack. The width is 4 × 108 +
    // edge, or 460 when that is larger.
    const int edge = 2 * m_lvNew->frameWidth() + 2 * m_lvNew->spacing() + 4;
    // The scroll bar still appears if the items ever need more room than this estimate.
    m_lvNew->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_lvNew->setMinimumSize(std::max(460, kindColumns * cell.width() + edge), kindRows * cell.height() + edge);

    // currentItemChanged covers mouse clicks, arrow keys and setCurrentRow alike.
    connect(m_lvNew, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { ItemHighlighted(current); });
    connect(m_lvNew, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { ButtonClick(0); });
    connect(m_cmdButton[0], &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(m_cmdButton[1], &QPushButton::clicked, this, [this] { ButtonClick(1); });

    // Connected above, so this selection already replaces the initial text with the first entry's
    // description.
    if (m_lvNew->count() > 0) m_lvNew->setCurrentRow(0);

    // The window sees Escape before its controls do.
    installEventFilter(this);
    // Only the children that exist now get the filter. Each of them sends Escape to
    // ButtonClick(1).
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void FNewMeasurement::ItemHighlighted(QListWidgetItem* item) {
    // A null item occurs when the list has no current item; the label then keeps its text.
    if (!item) return;
    m_lblDescription->setText(item->data(kDescriptionRole).toString());
}

void FNewMeasurement::HighlightKey(const QString& key) {
    for (int i = 0; i < m_lvNew->count(); ++i)
        if (m_lvNew->item(i)->data(kKeyRole).toString() == key) {
            m_lvNew->setCurrentRow(i);
            // setCurrentRow signals nothing when the row is already current, so the description is
            // set directly here.
            ItemHighlighted(m_lvNew->item(i));   // a click on the highlighted entry shows it again
            return;
        }
}

// Reads the label, so it returns what is shown, which is empty when nothing was offered.
QString FNewMeasurement::Description() const { return m_lblDescription->text(); }

QStringList FNewMeasurement::Keys() const {
    QStringList keys;
    for (int i = 0; i < m_lvNew->count(); ++i) keys << m_lvNew->item(i)->data(kKeyRole).toString();
    return keys;
}

QStringList FNewMeasurement::Captions() const {
    QStringList captions;
    for (int i = 0; i < m_lvNew->count(); ++i) captions << m_lvNew->item(i)->text();
    return captions;
}

void FNewMeasurement::ButtonClick(int index) {
    switch (index) {
    case 0: {
        // With nothing highlighted (an empty list) there is no kind to hand back: the dialog
        // stays open and Cancel is the way out.
        QListWidgetItem* item = m_lvNew->currentItem();
        if (!item) return;
        // Accept: the highlighted entry's caption becomes Selected, and both are logged before the
        // dialog closes with Accepted.
        m_cancel = false;
        m_selected = item->text();
        MDebug::LogMessage(QStringLiteral("FNewMeasurement.NewClick: sSelected = ") + m_selected, 2);
        MDebug::LogMessage(QStringLiteral("FNewMeasurement.Unloading"), 2);
        done(QDialog::Accepted);
        return;
    }
    case 1:
        m_cancel = true;
        MDebug::LogMessage(QStringLiteral("FNewMeasurement.CancelClick: "), 2);
        QDialog::reject();
        return;
    default:
        MDebug::LogMessage(QStringLiteral("FNewMeasurement.cmdButton_Click: Invalid index: ") + QString::number(index), 0);
        // An out-of-range index is logged at level 0, then raised as fatal with an empty message.
        MGlobals::FatalError(QString());
        return;
    }
}

void FNewMeasurement::reject() {
    // Cancel reads true however the dialog was dismissed.
    m_cancel = true;
    QDialog::reject();
}

bool FNewMeasurement::eventFilter(QObject* watched, QEvent* event) {
    // A key press the dialog or any filtered child sees. Only Escape is consumed; it returns true
    // so no widget handles it further.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ButtonClick(1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
