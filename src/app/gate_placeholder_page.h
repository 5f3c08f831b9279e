#pragma once

#include "l10n/tx.h"

#include <QWidget>

// A plain page that names where it stands, for routes whose real page is not in the app yet.
class GatePlaceholderPage : public QWidget {
    Q_OBJECT
public:
    GatePlaceholderPage(const QString& name, Tx title, QWidget* parent = nullptr);
};
