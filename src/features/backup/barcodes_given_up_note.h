#pragma once

#include <QFrame>
#include <QStringList>

class QPushButton;
class WrapLabel;

// The items a restore brought back without their barcode (another item holds it now), kept on
// the backup page until the user has read them and closes the note: a message that goes away by
// itself is missed. Hidden while there are none.
class BarcodesGivenUpNote : public QFrame {
    Q_OBJECT
public:
    explicit BarcodesGivenUpNote(QWidget* parent = nullptr);

    // Shows the items ("Soap (8851000008)"), or hides the note when there are none.
    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    QString text() const;
    QPushButton* closeButton() const { return m_close; }
    // The line a restore's message ends with when the note holds items.
    static QString pointer();

private:
    void retranslate();

    QStringList m_items;
    WrapLabel* m_text;
    QPushButton* m_close;
};
