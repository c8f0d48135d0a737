#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <functional>
#include <utility>

namespace tovanel {

// HTTP/1.1 as the client speaks it to model servers: the bytes of a request, and a reader of the
// response that hands the body on as it comes, piece by piece, without copying it. Pure, any thread.
namespace Http {

using Header = std::pair<QByteArray, QByteArray>;

// The request's bytes: its line, "Host", the given headers, "Content-Length" when there is a body
// or the verb sends one, and the body. `absolute` writes the whole URL in the request line, as a
// plain-HTTP proxy is asked.
QByteArray request(QByteArrayView verb, const QUrl& url, const QList<Header>& headers, QByteArrayView body,
    bool absolute = false);

// What the response's head says.
struct Head {
    int status = 0;
    // Lower-cased, without parameters ("text/event-stream").
    QByteArray contentType;
    QByteArray location;
};

// Reads one response from the bytes of a connection. Informational answers (1xx) are passed over;
// the body is read as chunked, by its length, or up to the close of the connection.
class ResponseReader {
public:
    // A head longer than this, or a chunk's size line longer than this, is not HTTP we read.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    enum class State {
        head,
        body,
        // The whole response came.
        done,
        // The bytes are not a response this reader takes; the connection is of no further use.
        broken,
    };

    // A response to HEAD has no body, whatever its head says.
    explicit ResponseReader(bool toHead = false);

    // Reads what came. `body` gets each piece of the body as it is found; it may stop the reading
    // by returning false (the state stays `body`). Returns the state after these bytes.
    State feed(QByteArrayView bytes, const std::function<bool(QByteArrayView)>& body);
    // The connection closed: a body read up to the close ends here; anything else unfinished is
    // cut short (the state stays what it was).
    State closed();

    State state() const { return state_; }
    bool hasHead() const { return state_ != State::head && head_.status != 0; }
    const Head& head() const { return head_; }
    // Whether the connection may carry another request once this response is done: the server
    // did not ask to close, the body had its own end, and nothing came after it.
    bool reusable() const;

private:
    enum class Framing { none, length, chunked, toClose };
    enum class ChunkPart { size, data, dataEnd, trailer };

    bool readHead(QByteArrayView& bytes);
    bool readChunked(QByteArrayView& bytes, const std::function<bool(QByteArrayView)>& body);
    // Takes what is left of a counted body or chunk (`left_`) from `bytes`, at most all of them.
    QByteArrayView takeCounted(QByteArrayView& bytes);
    // Takes one line (without its end) from `bytes`, kept across pieces in `line_`; false when
    // the line has not ended yet or is too long (then the state is broken).
    bool takeLine(QByteArrayView& bytes, QByteArray& line);

    bool toHead_ = false;
    State state_ = State::head;
    Head head_;
    Framing framing_ = Framing::none;
    ChunkPart chunkPart_ = ChunkPart::size;
    qint64 left_ = 0;
    bool keepAlive_ = true;
    bool extra_ = false;
    QByteArray line_;
    QByteArray headBytes_;
};

} // namespace Http

} // namespace tovanel
