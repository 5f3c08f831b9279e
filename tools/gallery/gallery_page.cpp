/*
 * Builds one page that shows the shared widgets in fixed sample states, in two columns of titled
 * sections. The constructor first writes a sample photo to disk, then calls the section methods,
 * several of which read that file through photoPath(). Banners get their values from feeds kept in
 * m_feeds, while the update banner uses a pending update shared through UpdateBannerService, which
 * the destructor clears. Overlays are not opened on the page: each is opened in a temporary
 * window, given time to appear and kept as a picture. Building the page therefore runs nested
 * event loops and takes a few seconds.
 */
#include "gallery_page.h"

#include "core/rules/custom_field_def.h"
#include "core/services/update_check_service.h"
#include "core/theme/app_colors.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/count_up_text.h"
#include "widgets/custom_field_input.h"
#include "widgets/customer_type_selector.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/entrance.h"
#include "widgets/full_screen_photo_viewer.h"
#include "widgets/item_photo_avatar.h"
#include "widgets/item_photo_thumb.h"
#include "widgets/line_icons.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/pending_sync_badge.h"
#include "widgets/percent_progress_bar.h"
#include "widgets/premium_card.h"
#include "widgets/premium_nav_bar.h"
#include "widgets/premium_nav_rail.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_dashboard.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/update_banner.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Waits by running a nested event loop rather than sleeping, so timers, layouts, paints and
// animations go on meanwhile. Other pending events of the program are delivered too, so callers
// must cope with code running in the middle of their own work.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Makes a wrapping label without a parent; the layout it is added to gives it one. The role is a
// dynamic property for style sheets to select on, and stays unset when null, so a plain label
// matches no role rule.
QLabel* text(const QString& s, const char* role = nullptr)
{
    auto* label = new QLabel(s);
    if (role)
        label->setProperty("role", role);
    label->setWordWrap(true);
    return label;
}

// A picture of an overlay opened in a small offscreen window over a sample page.
QLabel* snapshot(const QString& caption, QSize size, int waitMs, const std::function<void(QWidget* frame)>& open)
{
    QWidget frame;
    // show() then lays the window out and makes it count as visible without putting it on the
    // screen.
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setProperty("page", true);
    frame.setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(16, 16, 16, 16);
    auto* lines = new QWidget;
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->addWidget(text(Tx{"Rice 5 kg", "ဆန် ၅ ကီလို"}, "subtitle"));
    linesColumn->addWidget(text(Tx{"Cooking oil 1 L", "ဆီ ၁ လီတာ"}, "muted"));
    column->addWidget(new PremiumCard(lines));
    column->addStretch(1);
    frame.resize(size);
    // The order matters: the sample page is shown and settled first, so the overlay opens over a
    // window with its final size and layout. The second wait lets the opening animation play
    // before the picture is taken; too short a waitMs would catch it halfway.
    frame.show();
    settle(30);
    open(&frame);
    settle(waitMs);
    auto* label = new QLabel;
    // grab() renders the frame with its child widgets, so an overlay shows in the picture only as
    // a child of the frame. The frame lives on the stack and takes its children with it on return;
    // just the label with the pixmap remains, for the caller to place in a layout.
    label->setPixmap(frame.grab());
    label->setToolTip(caption);
    return label;
}

// Puts a small muted caption above one widget. The body is reparented into the returned box, so
// the caller needs to keep no ownership of it.
QWidget* captioned(const QString& caption, QWidget* body)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(caption, "muted"));
    column->addWidget(body);
    return box;
}

// One list feeds both bars and the rail, so they show the same entries in the same order. The
// order also decides which entry a selected index stands for.
QList<PremiumNavItem> navItems()
{
    using I = LineIcons::Icon;
    return {
        {LineIcons::icon(I::Dashboard), Tx{"Dashboard", "ဒက်ရှ်ဘုတ်"}},
        {LineIcons::icon(I::Inventory), Tx{"Stock", "ကုန်လက်ကျန်"}},
        {LineIcons::icon(I::CloudUpload), Tx::same("Stock IN")},
        {LineIcons::icon(I::Cart), Tx::same("Stock OUT")},
        {LineIcons::icon(I::ErrorOutline), Tx{"Credit", "အကြွေး"}},
        {LineIcons::icon(I::People), Tx{"Customers", "ဖောက်သည်များ"}},
        {LineIcons::icon(I::More), Tx{"More", "နောက်ထပ်"}},
    };
}

// Fills a field definition for the inputs section. The labels come as UTF-8 bytes and are decoded
// explicitly, which the Burmese text needs; the options matter to the "select" field and stay
// empty for the others.
CustomFieldDef field(const QString& key, const QString& type, const char* en, const char* my, bool required = false,
                     const QStringList& options = {})
{
    CustomFieldDef def;
    def.fieldKey = key;
    def.fieldType = type;
    def.labelEn = QString::fromUtf8(en);
    def.labelMy = QString::fromUtf8(my);
    def.isRequired = required;
    def.options = options;
    return def;
}

} // namespace

GalleryPage::GalleryPage(QWidget* parent) : QWidget(parent)
{
    setProperty("page", true);
    // A QWidget subclass does not paint a style-sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    // A sample photo for the photo components.
    {
        // An RGB32 image starts with undefined pixels, so the gradient fill over the whole
        // rectangle has to come before the shapes. The circle spans x 170 to 470 and y 90 to 390,
        // and the rounded box lies inside it.
        QImage photo(640, 480, QImage::Format_RGB32);
        QPainter p(&photo);
        QLinearGradient g(0, 0, 640, 480);
        g.setColorAt(0, QColor(0xF4, 0xA2, 0x61));
        g.setColorAt(1, QColor(0x2A, 0x9D, 0x8F));
        p.fillRect(photo.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xE9, 0xC4, 0x6A));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(320, 240), 150, 150);
        p.setBrush(QColor(0x26, 0x46, 0x53));
        p.drawRoundedRect(QRectF(250, 200, 140, 90), 14, 14);
        // Ends the painting before the image is saved, so the painter no longer holds the image
        // when it is written.
        p.end();
        photo.save(photoPath(), "JPG");
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 24);
    outer->setSpacing(14);
    auto* heading = text(Tx{"Tolvane shared components", "Tolvane အသုံးများသော အစိတ်အပိုင်းများ"}, "title");
    outer->addWidget(heading);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(14);
    right->setSpacing(14);
    // The photo must be on disk by now, since the cards, photos and overlays sections use its
    // path. Both columns end in a stretch, which keeps the sections of the shorter one at the top
    // instead of spreading them out.
    left->addWidget(bannersSection());
    left->addWidget(cardsSection());
    left->addWidget(inputsSection());
    left->addWidget(photosSection());
    left->addStretch(1);
    right->addWidget(navigationSection());
    right->addWidget(skeletonsSection());
    right->addWidget(overlaysSection());
    right->addWidget(iconsSection());
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns);
}

// The pending update set in bannersSection() is shared state outside this page, so it is reset
// here; otherwise the sample version would still be announced after the page is gone.
GalleryPage::~GalleryPage() { UpdateBannerService::pending().set(std::nullopt); }

QString GalleryPage::photoPath() const { return m_files.filePath(QStringLiteral("photo.jpg")); }

// Same shape as captioned(), but with a subtitle and wider spacing, for a whole group of widgets.
// The body is reparented into the returned box.
QWidget* GalleryPage::section(const QString& title, QWidget* body)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(text(title, "subtitle"));
    column->addWidget(body);
    return box;
}

QWidget* GalleryPage::bannersSection()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto addBanner = [&](bool online, int pending, int failed, OfflineBanner::SyncState sync) {
        // The banner receives plain pointers to these feeds, so they need a fixed address. Each
        // set is allocated on its own, and moving the unique_ptr into m_feeds moves only the
        // ownership: the pointers stay valid even when the list grows.
        auto feeds = std::make_unique<BannerFeeds>();
        feeds->online.set(online);
        feeds->pending.set(pending);
        feeds->failed.set(failed);
        feeds->sync.set(sync);
        column->addWidget(new OfflineBanner(
            {.online = &feeds->online, .pendingCount = &feeds->pending, .failedCount = &feeds->failed, .syncState = &feeds->sync}));
        m_feeds.push_back(std::move(feeds));
    };
    using Phase = OfflineBanner::SyncPhase;
    // The five cases are offline with 2 pending and 3 failed, online while pulling at 0.62, online
    // with 1 pending, offline with nothing waiting, and offline with 4 pending. Only the pulling
    // case gives a progress value; the idle ones pass nullopt.
    addBanner(false, 2, 3, {Phase::idle, std::nullopt});
    addBanner(true, 0, 0, {Phase::pulling, 0.62});
    addBanner(true, 1, 0, {Phase::idle, std::nullopt});
    addBanner(false, 0, 0, {Phase::idle, std::nullopt});
    addBanner(false, 4, 0, {Phase::idle, std::nullopt});
    UpdateInfo info;
    info.version = QStringLiteral("1.0.9");
    info.build = 10;
    // Set before the banner is made, so the update is already there when the banner is built. It
    // stays set until the destructor clears it.
    UpdateBannerService::pending().set(info);
    column->addWidget(new UpdateBanner);
    return section(Tx{"Banners", "Banner များ"}, body);
}

QWidget* GalleryPage::cardsSection()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* count = new CountUpText(1250000, true);
    // HexArgb writes the colour as #AARRGGBB, so a partly transparent text colour keeps its alpha
    // in the style sheet; the default name() would drop it.
    count->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800; color: %1;").arg(primaryText().name(QColor::HexArgb)));
    column->addWidget(count);
    column->addWidget(new PercentProgressBar(0.62, accentColor(), 8));
    // 1.7 lies above a whole of 1, unlike the 0.62 before it, so the two bars cover both a normal
    // and an exceeded share.
    column->addWidget(new PercentProgressBar(1.7, successColor(), 6));
    column->addWidget(new CustomerTypeSelector(QStringLiteral("WHOLESALE")));
    // The rows mix the states: receipt 1024 has a photo and is pending, 1025 has neither, and 1026
    // is pending without a photo. Entrance gets the row number, so each row has its own place in
    // the sequence.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new ItemPhotoThumb(i == 0 ? ItemPhotoRef{photoPath(), std::nullopt} : ItemPhotoRef::none(), 36));
        rowLayout->addWidget(text(Tx{"Receipt #%1", "ပြေစာ #%1"}.arg(1024 + i)), 1);
        rowLayout->addWidget(new PendingSyncBadge(Row{{QStringLiteral("_pending"), i != 1}}));
        column->addWidget(new Entrance(i, row));
    }
    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->addWidget(new PremiumCard(content));
    auto* flatText = text(Tx{"A flat card", "ပြားသော ကတ်"});
    auto* flat = new PremiumCard(flatText);
    flat->setFlat(true);
    boxColumn->addWidget(flat);
    auto* empty = new EmptyState(LineIcons::icon(LineIcons::Icon::Inventory), Tx{"No items yet", "ပစ္စည်း မရှိသေးပါ"},
                                 Tx{"Add your first item", "ပထမဆုံး ပစ္စည်း ထည့်ပါ"});
    boxColumn->addWidget(empty);
    return section(Tx{"Cards, numbers and lists", "ကတ်များ၊ ကိန်းဂဏန်းများ"}, box);
}

QWidget* GalleryPage::inputsSection()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* email = new QLineEdit;
    appInput(email, Tx{"Email", "အီးမေးလ်"}, {.hint = Tx::same("name@example.com"), .prefixIcon = {}, .suffixIcon = {}});
    column->addWidget(email);
    auto* search = new QLineEdit;
    appDialogInput(search, Tx{"Search", "ရှာရန်"},
                   {.hint = Tx(), .prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}, .suffixIcon = {}});
    search->setText(QStringLiteral("rice"));
    column->addWidget(search);
    column->addWidget(new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, Tx{"Rice and grains", "ဆန်နှင့် ကောက်ပဲ"}));
    // Text and number fields are filled through their line edit after construction, whereas the
    // date and select fields below take their value as a constructor argument.
    auto* batch = new CustomFieldInput(field(QStringLiteral("batch"), QStringLiteral("text"), "Batch", "အသုတ်"));
    batch->lineEdit()->setText(QStringLiteral("B-07"));
    column->addWidget(batch);
    auto* weight = new CustomFieldInput(field(QStringLiteral("weight"), QStringLiteral("number"), "Weight (kg)", "အလေးချိန် (ကီလို)", true));
    weight->lineEdit()->setText(QStringLiteral("12.5"));
    column->addWidget(weight);
    column->addWidget(new CustomFieldInput(field(QStringLiteral("expiry"), QStringLiteral("date"), "Expiry date", "သက်တမ်းကုန်ရက်"),
                                           QStringLiteral("2026-03-05")));
    // A date field without a value, next to the filled one above, so that both states can be
    // compared.
    column->addWidget(new CustomFieldInput(field(QStringLiteral("made"), QStringLiteral("date"), "Made on", "ထုတ်လုပ်ရက်")));
    column->addWidget(new CustomFieldInput(field(QStringLiteral("size"), QStringLiteral("select"), "Size", "အရွယ်အစား", true,
                                                 {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}),
                                           QStringLiteral("Medium")));
    // The first code field holds only four characters, while the second holds six and is marked as
    // a success, so an entry in progress and an accepted one stand side by side.
    auto* otp = new OtpOrbitField(nullptr, false);
    otp->setText(QStringLiteral("4821"));
    column->addWidget(otp);
    auto* done = new OtpOrbitField(nullptr, false);
    done->setText(QStringLiteral("482193"));
    done->setStatus(OtpOrbitStatus::success);
    column->addWidget(done);
    return section(Tx{"Inputs", "ထည့်သွင်းရန် နေရာများ"}, new PremiumCard(content));
}

QWidget* GalleryPage::photosSection()
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const ItemPhotoRef photo{photoPath(), std::nullopt};
    // Nothing on this page writes deleted.jpg, so this reference names a file that cannot be
    // loaded. That differs from ItemPhotoRef::none(), where there is no photo to look for; both
    // cases appear below.
    const ItemPhotoRef missing{m_files.filePath(QStringLiteral("deleted.jpg")), std::nullopt};
    row->addWidget(captioned(QStringLiteral("thumb"), new ItemPhotoThumb(photo, 36)));
    row->addWidget(captioned(QStringLiteral("no photo"), new ItemPhotoThumb(ItemPhotoRef::none(), 36)));
    row->addWidget(captioned(QStringLiteral("avatar"), new ItemPhotoAvatar(photo, accentColor(), 30)));
    row->addWidget(captioned(QStringLiteral("failed"), new ItemPhotoAvatar(missing, dangerColor(), 30)));
    row->addWidget(captioned(QStringLiteral("no photo"), new ItemPhotoAvatar(ItemPhotoRef::none(), successColor(), 30)));
    row->addStretch(1);
    return section(Tx{"Item photos", "ပစ္စည်းဓာတ်ပုံများ"}, new PremiumCard(content));
}

QWidget* GalleryPage::navigationSection()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* bar = new PremiumNavBar(navItems(), 3);
    // The callback passes the chosen index back to the same widget, so the selection follows the
    // clicks without any page behind it. It captures a raw pointer to the bar that holds the
    // callback. The compact bar and the rail work the same way.
    bar->setOnSelected([bar](int i) { bar->setSelectedIndex(i); });
    column->addWidget(captioned(QStringLiteral("PremiumNavBar"), bar));
    auto* compact = new PremiumNavBar(navItems(), 1);
    compact->setOnSelected([compact](int i) { compact->setSelectedIndex(i); });
    // Without a fixed width the layout would stretch this bar across the column like the one
    // above.
    compact->setFixedWidth(350);
    column->addWidget(captioned(QStringLiteral("PremiumNavBar, compact (350 px)"), compact));
    auto* rail = new PremiumNavRail(navItems(), 0);
    rail->setOnSelected([rail](int i) { rail->setSelectedIndex(i); });
    // The left alignment keeps the rail at its own width; otherwise the column would stretch it.
    column->addWidget(captioned(QStringLiteral("PremiumNavRail"), rail), 0, Qt::AlignLeft);
    return section(Tx{"Navigation", "လမ်းညွှန်"}, body);
}

QWidget* GalleryPage::skeletonsSection()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* list = new SkeletonListPage(2, false, true);
    // A fixed height bounds the placeholder to a part of the column, as a whole page would take
    // much more room.
    list->setFixedHeight(220);
    column->addWidget(captioned(QStringLiteral("SkeletonListPage"), list));
    auto* dashboard = new SkeletonDashboard;
    dashboard->setFixedHeight(520);
    column->addWidget(captioned(QStringLiteral("SkeletonDashboard"), dashboard));
    return section(Tx{"Loading placeholders", "ဖွင့်နေစဉ် နေရာယူပုံများ"}, body);
}

// Fills a grid of two columns and three rows with overlay pictures. Each snapshot() call blocks
// until its picture is taken, one after another: the waits of 400, 600, 400, 500, 400 and 400 ms
// plus 30 ms each for settling add up to about 2.9 seconds inside the constructor.
QWidget* GalleryPage::overlaysSection()
{
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const QSize size(300, 420);
    grid->addWidget(snapshot(QStringLiteral("showBlurredDialog"), size, 400, [](QWidget* frame) {
        openBlurredDialog(frame, [](ModalOverlay& o) -> QWidget* {
            auto* panel = new QFrame;
            panel->setProperty("dialog", true);
            auto* column = new QVBoxLayout(panel);
            column->setContentsMargins(22, 20, 22, 14);
            column->addWidget(text(Tx{"Delete this item?", "ဤပစ္စည်းကို ဖျက်မလား။"}, "title"));
            column->addWidget(text(Tx{"Its stock history stays.", "ကုန်စာရင်း မှတ်တမ်း ကျန်ရှိပါမည်။"}));
            auto* ok = new QPushButton(Tx{"Delete", "ဖျက်မည်"});
            ok->setProperty("kind", "danger");
            // The overlay is the context object of the connection, so the connection goes when the
            // overlay does and the captured reference is not used after that. In the picture
            // nobody clicks; the dialog ends with its frame.
            QObject::connect(ok, &QPushButton::clicked, &o, [&o] { o.close(true); });
            column->addWidget(ok);
            return panel;
        }, {});
    }), 0, 0);
    grid->addWidget(snapshot(QStringLiteral("showSuccessCheck"), size, 600, [](QWidget* frame) {
        openSuccessCheck(frame, Tx{"Saved", "သိမ်းပြီးပါပြီ"});
    }), 0, 1);
    grid->addWidget(snapshot(QStringLiteral("showBarcodeScannerSheet"), size, 400, [](QWidget* frame) {
        openBarcodeScannerSheet(frame, {});
    }), 1, 0);
    grid->addWidget(snapshot(QStringLiteral("showSearchableChoiceSheet"), size, 500, [](QWidget* frame) {
        openSearchableChoiceSheet(frame, QStringLiteral("Medium"),
                                  {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large • 2 kg")},
                                  [](const QVariant& v) { return v.toString(); }, Tx{"Size", "အရွယ်အစား"}, true,
                                  Tx::same("-"), {});
    }), 1, 1);
    grid->addWidget(snapshot(QStringLiteral("date picker"), QSize(300, 480), 400, [](QWidget* frame) {
        // The sample date lies within the two bounds given after it, 1 January 2020 and 1 January
        // 2036, and is the same day as the expiry field in the inputs section.
        openDatePicker(frame, QDate(2026, 3, 5), QDate(2020, 1, 1), QDate(2036, 1, 1), {});
    }), 2, 0);
    // A copy of the path, so that the callback captures the string itself and does not need the
    // page.
    const QString photo = photoPath();
    grid->addWidget(snapshot(QStringLiteral("FullScreenPhotoViewer"), QSize(300, 480), 400, [photo](QWidget* frame) {
        FullScreenPhotoViewer::open(frame, ItemPhotoRef{photo, std::nullopt});
    }), 2, 1);
    return section(Tx{"Dialogs, sheets and viewer", "Dialog များနှင့် sheet များ"}, body);
}

QWidget* GalleryPage::iconsSection()
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Walks the enum by number, so it relies on the values from Check to More being without gaps.
    // An icon placed before Check or after More would not appear here.
    for (int i = int(LineIcons::Icon::Check); i <= int(LineIcons::Icon::More); ++i) {
        auto* label = new QLabel;
        // Drawn for the pixel ratio and the text colour in force while the page is built, which
        // keeps the lines sharp on a scaled screen; the pixmaps are not drawn again later.
        label->setPixmap(LineIcons::pixmap(LineIcons::Icon(i), 24, primaryText(), devicePixelRatioF()));
        row->addWidget(label);
    }
    row->addStretch(1);
    return section(QStringLiteral("LineIcons"), body);
}
