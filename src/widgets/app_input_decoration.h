#pragma once

#include "l10n/tx.h"
#include "widgets/field_label_metrics.h"
#include "widgets/line_icons.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QAction;
class QLineEdit;

// The standard decoration of a text field: a small label in the accent colour inside the top of
// the filled outline, the hint as placeholder, and optional icons before and after the text.
// Fill, outline and focus outline come from the theme's input style. The texts follow the app
// language.
class AppInputDecoration : public QObject {
    Q_OBJECT
public:
    struct Icon {
        LineIcons::Icon icon;
        bool accent = true; // accent colour, else the secondary text colour
    };
    struct Options {
        Tx hint{};
        std::optional<Icon> prefixIcon{};
        std::optional<Icon> suffixIcon{};
    };

    // Decorates edit (replacing an earlier decoration); the decoration lives as long as edit.
    static AppInputDecoration* apply(QLineEdit* edit, const Tx& label, const Options& options);
    // The decoration of edit, or nullptr.
    static AppInputDecoration* of(const QLineEdit* edit);

    QString labelText() const { return m_label.text(); }
    QString hintText() const { return m_options.hint.text(); }
    bool hasPrefixIcon() const { return m_options.prefixIcon.has_value(); }
    bool hasSuffixIcon() const { return m_options.suffixIcon.has_value(); }
    QAction* suffixAction() const { return m_suffix; }

    static constexpr int kLabelPixelSize = FieldLabelMetrics::kLabelPixelSize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppInputDecoration(QLineEdit* edit, const Tx& label, const Options& options);
    void retranslate();
    void recolour();
    // Room for the label above the text, and a field tall enough for both lines.
    void relayout();
    void paintLabel();

    QPointer<QLineEdit> m_edit;
    Tx m_label;
    Options m_options;
    QAction* m_prefix = nullptr;
    QAction* m_suffix = nullptr;
    bool m_painting = false;
};
