#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Acts on the next modal dialog of type T as soon as it is on screen (inside its exec()).
template <typename T> void whenModalShown(std::function<void(T&)> act, int triesLeft = 200)
{
    QTimer::singleShot(5, [act = std::move(act), triesLeft]() mutable {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (triesLeft > 0)
            whenModalShown<T>(std::move(act), triesLeft - 1);
    });
}
