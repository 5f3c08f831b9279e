#pragma once

#include "core/rules/custom_field_def.h"
#include "l10n/tx.h"

#include <QDate>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class SearchableSelectField;

// The input of one custom item field in the item form, by the field's type:
// - "number" and any other type ("text" included): a text field; its text stays in the line edit
//   the form owns (passed in as the controller) and is read when the form saves. Nothing is
//   reported through onChanged.
// - "date": the stored date (yyyy-MM-dd) or "-"; a click (or Enter/Space) opens the date picker
//   (1 Jan 2020 to today + 3650 days); a picked date is reported as its "yyyy-MM-dd" text,
//   cancelling reports nothing.
// - "select": a searchable select field over the options with a "-" entry that clears; the
//   chosen option is reported, nothing when cleared, the unchanged value when dismissed.
// The label is the definition's label in the app language, with " *" when required. Decorate
// gives the text fields their look; by default appInput (the item form passes its own).
class CustomFieldInput : public QWidget {
    Q_OBJECT
public:
    using Decorate = std::function<void(QLineEdit* edit, const Tx& label)>;
    using OnChanged = std::function<void(const std::optional<QString>& value)>;

    CustomFieldInput(const CustomFieldDef& def, const QVariant& value = {}, OnChanged onChanged = {},
                     Decorate decorate = {}, QLineEdit* controller = nullptr, QWidget* parent = nullptr);

    const CustomFieldDef& def() const { return m_def; }
    // The stored value changed from outside (the form's state): the shown date or choice follows.
    void setValue(const QVariant& value);
    void setOnChanged(OnChanged onChanged) { m_onChanged = std::move(onChanged); }

    // The text field (text and number types, and the read-only date display); null for select.
    QLineEdit* lineEdit() const { return m_edit; }
    SearchableSelectField* selectField() const { return m_select; }
    // What a date or select field shows ("-" when empty); the text of a text field.
    QString shownText() const;
    // The label with " *" when the field is required, in both languages.
    static Tx labelFor(const CustomFieldDef& def);
    // The stored date: its text parsed as an ISO-8601 date or date-time, when present and not blank.
    static std::optional<QDate> storedDate(const QVariant& value);
    // The picker's range.
    static QDate firstPickableDate();
    static QDate lastPickableDate();

    // Opens the date picker or the choice sheet (nothing for text fields).
    void open();

signals:
    void changed(const std::optional<QString>& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const std::optional<QString>& value);
    void showDate();
    QString currentChoice() const;
    bool isDate() const { return m_def.fieldType == QLatin1String("date"); }
    bool isSelect() const { return m_def.fieldType == QLatin1String("select"); }

    CustomFieldDef m_def;
    QVariant m_value;
    OnChanged m_onChanged;
    QLineEdit* m_edit = nullptr;
    SearchableSelectField* m_select = nullptr;
    bool m_sheetOpen = false;
};
