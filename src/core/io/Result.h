#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace platform {

// What kind of failure a result carries. Code that must act on a failure tests its kind, never
// the text of its message.
enum class FailureKind
{
    Failed,     // anything not named below
    NotFound,   // a file, folder or picture that is not there
    TooLarge,   // over a size limit: a file's bytes or a picture's width and height
    NotPicture, // data that holds no readable picture
    NotSound,   // data that holds no readable sound
    WrongSize,  // a picture whose dimensions the operation cannot take
    Damaged,    // a folder index that disagrees with itself
    Refused,    // the operation declines: no folder selected, folder full, a file in the way
    Io,         // the system refused a read, a write, a rename or a flush
};

// A failure: its kind and the message the operator sees, naming what failed ("cannot write
// /home/op/zimvel/006x.bmp: No space left on device").
struct Failure
{
    QString message;
    FailureKind kind = FailureKind::Failed;
};

inline Failure fail(QString message)
{
    return Failure{std::move(message), FailureKind::Failed};
}

inline Failure fail(FailureKind kind, QString message)
{
    return Failure{std::move(message), kind};
}

// The one way the program's logic reports failure: a value, or the message of what went wrong.
// It cannot be dropped silently; only windows and operations turn a failure into a message box.
//   Result<QImage> picture = loadPicture(path);
//   if (!picture) return fail(picture.error());
template <class T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.message)), m_kind(failure.kind) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    T &value() & { return *m_value; }
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    T &operator*() & { return *m_value; }
    const T &operator*() const & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }

    // Empty on success.
    const QString &error() const { return m_error; }
    FailureKind kind() const { return m_kind; }
    // The failure itself, to pass on with its kind: `return picture.failure();`.
    Failure failure() const { return Failure{m_error, m_kind}; }

private:
    std::optional<T> m_value;
    QString m_error;
    FailureKind m_kind = FailureKind::Failed;
};

// Success or a failure, without a value.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure)
        : m_failed(true), m_error(std::move(failure.message)), m_kind(failure.kind)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }
    FailureKind kind() const { return m_kind; }
    Failure failure() const { return Failure{m_error, m_kind}; }

private:
    bool m_failed = false;
    QString m_error;
    FailureKind m_kind = FailureKind::Failed;
};

using Status = Result<void>;

} // namespace platform
