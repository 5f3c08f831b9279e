#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QTimer;

// A short message at the bottom of a window that goes away by itself.
class TransientBar : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Info, Success, Failure };

    // Shows text over the window that holds anchor, replacing a bar already shown there.
    static TransientBar* show(QWidget* anchor, const QString& text, Kind kind = Kind::Info, int durationMs = 4000);
    // Takes away a failure bar shown over the window that holds anchor (an earlier error that the
    // user has since put right); other bars stay.
    static void dismissFailures(QWidget* anchor);
    QString text() const;
    Kind kind() const { return m_kind; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TransientBar(QWidget* window, Kind kind);
    void place();

    QLabel* m_label;
    QTimer* m_timer;
    Kind m_kind;
};
