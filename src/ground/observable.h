#pragma once

#include <QObject>

#include <functional>
#include <utility>

// Untemplated base so the change signal can live on a QObject.
class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// Holds a value and tells listeners when it changes (never when it is set to the same value).
// The app-wide state (theme, language, online state, sync status, access...) lives in these.
template <typename T>
class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T{}, QObject* parent = nullptr)
        : ObservableBase(parent), m_value(std::move(initial)) {}

    const T& value() const { return m_value; }
    const T& operator()() const { return m_value; }

    // Returns true when the value changed and listeners were told.
    bool set(T value)
    {
        if (m_value == value)
            return false;
        m_value = std::move(value);
        emit changed();
        return true;
    }

    // Calls fn with the new value on every change while context lives.
    QMetaObject::Connection listen(const QObject* context, std::function<void(const T&)> fn) const
    {
        return QObject::connect(this, &ObservableBase::changed, context, [this, fn = std::move(fn)] { fn(m_value); });
    }

private:
    T m_value;
};
