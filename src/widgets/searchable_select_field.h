#pragma once

#include "l10n/tx.h"

#include <QWidget>

#include <functional>

// A read-only field that shows the current choice and opens the chooser when clicked (or on
// Space/Enter): it looks like every input of the app, with its label and a drop-down arrow in
// the accent, the value (elided when long) and a search icon.
class SearchableSelectField : public QWidget {
    Q_OBJECT
public:
    SearchableSelectField(const Tx& label, const QString& value, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setLabel(const Tx& label);
    QString label() const { return m_label.text(); }
    // The shown value; callers pass "-" or a placeholder when nothing is chosen.
    void setValue(const QString& value);
    QString value() const { return m_value; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void activate();
    // Label line, value line (with room for Myanmar marks) and the padding below.
    int fieldHeight() const;

    Tx m_label;
    QString m_value;
    std::function<void()> m_onTap;
    bool m_pressed = false;
    bool m_hovered = false;
};
