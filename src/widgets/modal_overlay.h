#pragma once

#include <QCoroTask>
#include <QEasingCurve>
#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;
class ScaleFadeEffect;

// An in-window modal layer: it covers the whole window with a dimming barrier (optionally over a
// blurred snapshot of the page) and shows one panel, either centred (a dialog that fades in and
// grows) or at the bottom (a sheet that slides up). It closes with a result, delivered once
// through finished(); an invalid QVariant means "closed without a value".
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { Dialog, BottomSheet };
    struct Options {
        Presentation presentation = Presentation::Dialog;
        bool barrierDismissible = true; // a click on the barrier closes without a value
        bool escapeDismisses = true;    // Esc closes without a value
        bool blur = false;              // blur the page behind (sigma grows to 5 with the entrance)
        int durationMs = 220;
        double scaleFrom = 1.0;         // dialogs grow from this scale to 1
        QEasingCurve curve = QEasingCurve::OutCubic; // for the scale (and the opacity when fadeCurved)
        bool fadeCurved = true;         // opacity follows the curve; else it is the raw progress
        QString barrierLabel;           // accessible name of the barrier
        int sheetMaxWidth = 640;
        double sheetHeightFraction = 0.72;
    };
    // Builds the panel; it may keep the overlay reference to close it with a value.
    using Builder = std::function<QWidget*(ModalOverlay& overlay)>;

    // Opens over the window that holds context. Returns nullptr when context is null.
    static ModalOverlay* open(QWidget* context, const Options& options, const Builder& builder);
    // A screen where one field waits for the keyboard (the sale screen's search box, where a
    // scanner types): when a dialog opened from inside area closes, target takes the focus,
    // rather than the control that had it before (the one that opened the dialog).
    static void setFocusHome(QWidget* area, QWidget* target);
    // The field that takes the keyboard when this overlay closes, or null: the overlay is then
    // a dialog of the screen that field belongs to.
    QWidget* focusHome() const { return m_focusHome; }
    ~ModalOverlay() override;

    // Starts the exit; the first call wins, later ones do nothing.
    void close(const QVariant& result = QVariant());
    bool isClosing() const { return m_closing; }
    // For a panel of buttons only, over a screen with a focus home: characters typed that no
    // control of the panel takes (a barcode scanner's code) close the overlay with value and go
    // on, the rest of the code and its Enter after them, into the focus home.
    void closeOnTyping(const QVariant& value);
    QWidget* panel() const { return m_panel; }
    // Waits until overlay has closed and answers its result: the value it closed with, or an
    // invalid QVariant when it closed without one, was destroyed while open (its window went
    // away) or is null. The wait ends on the next turn of the event loop, or when the application
    // ends before that, so no coroutine is left waiting for an overlay that is gone (awaiting the
    // finished() signal itself never ends when the overlay is destroyed before the loop turns).
    static QCoro::Task<QVariant> untilClosed(QPointer<ModalOverlay> overlay);

    // Raw entrance progress, 0 to 1.
    double progress() const { return m_t; }
    const Options& options() const { return m_options; }

signals:
    // Once, when the overlay starts closing (or is destroyed without having closed).
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Waiter;
    class Wait;

    ModalOverlay(QWidget* window, const Options& options);
    void setProgress(double t);
    void place();
    void finish(const QVariant& result);

    Options m_options;
    QPixmap m_snapshot;
    QPixmap m_blurred;
    QWidget* m_panel = nullptr;
    ScaleFadeEffect* m_effect = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_focusHome;
    QMetaObject::Connection m_focusWatch;
    std::optional<QVariant> m_typingCloses;
    double m_t = 0.0;
    bool m_closing = false;
    bool m_finished = false;
    QVariant m_result;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};
