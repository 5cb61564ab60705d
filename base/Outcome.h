#pragma once
#include <QString>
#include <utility>

// What a use case came to: done, refused for its input, or failed on the way
// (the store, a file, a device). `message` is the text the window shows for it;
// `detail` says more where the command line prints more (which device, which
// line of a file), and is empty otherwise. The use cases translate their texts
// where they make them (usecase/CoreTexts.h for the fixed ones from below), so
// the front ends show them as they are.
struct Outcome {
    enum class Kind { Done, Refused, Failed };

    Kind kind = Kind::Done;
    QString message;
    QString detail;

    bool Ok() const { return kind == Kind::Done; }
    static Outcome Done(const QString& message) { return {Kind::Done, message, QString()}; }
    static Outcome Refused(const QString& message, const QString& detail = QString())
    {
        return {Kind::Refused, message, detail};
    }
    static Outcome Failed(const QString& message, const QString& detail = QString())
    {
        return {Kind::Failed, message, detail};
    }
};

// An outcome with what the operation made or found: the card as stored, how
// many cards a file held, the devices a scan heard. `value` holds what the
// operation got to, whatever the kind (an import that failed half-way still
// says how many cards its file held).
template <class T> struct Result : Outcome {
    T value{};

    Result() = default;
    Result(Outcome outcome, T v = T()) : Outcome(std::move(outcome)), value(std::move(v)) {}
};
