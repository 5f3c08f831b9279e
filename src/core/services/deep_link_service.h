#pragma once

#include <QCoroTask>
#include <QString>

// Takes invitation codes out of "tolvane://join?code=..." links and leaves them waiting.
// A link never navigates by itself.
class DeepLinkService {
public:
    // Handles the link the app was started with, then every link received while running.
    static QCoro::Task<> init();
    static QCoro::Task<> _handle(const QString& link);
};
