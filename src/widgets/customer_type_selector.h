#pragma once

#include "ground/row.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// The retail/wholesale chooser of customer forms: a caption and two choice chips.
class CustomerTypeSelector : public QWidget {
    Q_OBJECT
public:
    explicit CustomerTypeSelector(const QString& customerType = QStringLiteral("RETAIL"), QWidget* parent = nullptr);

    // "WHOLESALE" when the row's customer_type in upper case is "WHOLESALE" (not trimmed), else "RETAIL".
    static QString of(const std::optional<Row>& row);

    void setCustomerType(const QString& customerType);
    QString customerType() const { return m_type; }
    bool wholesaleSelected() const;
    // When off, the chips do not react to taps.
    void setInteractive(bool interactive) { m_interactive = interactive; }
    bool isInteractive() const { return m_interactive; }

    QPushButton* retailChip() const { return m_retail; }
    QPushButton* wholesaleChip() const { return m_wholesale; }

signals:
    // "RETAIL" or "WHOLESALE", also when the chosen chip was already selected.
    void changed(const QString& customerType);

private:
    void retranslate();
    void applyStyle();
    void choose(const QString& customerType);

    QLabel* m_caption;
    QPushButton* m_retail;
    QPushButton* m_wholesale;
    QString m_type;
    bool m_interactive = true;
};
