#pragma once
// Every numbered control carries its number: as the property "trovastId"
// (language files retranslate by it) and in its object name "id<number>"
// (tests and screenshots find it).
#include <QWidget>

inline constexpr const char* kControlIdProperty = "trovastId";

inline void SetControlId(QObject* object, int id)
{
    object->setProperty(kControlIdProperty, id);
    object->setObjectName(QStringLiteral("id%1").arg(id));
}

inline int ControlId(const QObject* object)
{
    const QVariant v = object->property(kControlIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

template <typename T = QWidget>
T* FindControl(const QObject* parent, int id)
{
    return parent->findChild<T*>(QStringLiteral("id%1").arg(id));
}
