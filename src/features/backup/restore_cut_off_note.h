#pragma once

#include "widgets/wrap_label.h"

// The line a backup page shows while an earlier restore on this device was cut off (the app
// killed, the server gone) and no restore has run to its end since: the server may hold part of
// it, which only running the restore again mends. Hidden otherwise; it reads the state when
// made and on refresh() (after a restore of its page).
class RestoreCutOffNote : public WrapLabel {
    Q_OBJECT
public:
    explicit RestoreCutOffNote(QWidget* parent = nullptr);

    void refresh();

private:
    void retranslate();
};
