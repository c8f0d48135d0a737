/*
 * Builds the bytes of an HTTP/1.1 request and reads the response out of bytes that come in pieces
 * of any size. The reader is a state machine: feed() loops while bytes remain, handing them to
 * readHead() until the head is whole, then to the body framing that the head chose. A line cut off
 * at the end of one piece waits in line_ for the next, so line_ must be empty before a new line
 * starts. The states done and broken are final, so each response needs a reader of its own.
 */
#include "compute/http_wire.h"

#include <optional>
#include <utility>

namespace tovanel::Http {

namespace {

// A header value goes on one line: a line break in it (an API key pasted with its newline) must
// not start a header of its own.
QByteArray oneLine(QByteArrayView value)
{
    QByteArray line;
    line.reserve(value.size());
    for (const char c : value) {
        if (c != '\r' && c != '\n' && c != '\0')
            line.append(c);
    }
    return line;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value of a header field's line, or nothing when the line is not that field.
std::optional<QByteArrayView> field(QByteArrayView line, QByteArrayView name)
{
    // A line with no colon, or with nothing before it, is no field. The result is a view into
    // `line`, so the caller must keep those bytes alive.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !sameName(line.first(colon).trimmed(), name))
        return std::nullopt;
    return line.sliced(colon + 1).trimmed();
}

// Compares whole tokens of a comma-separated list, ignoring case: "keep-alive, Close" has the
// token "close", while "closed" does not.
bool hasToken(QByteArrayView list, QByteArrayView token)
{
    for (const QByteArray& part : list.toByteArray().split(',')) {
        if (sameName(QByteArrayView(part).trimmed(), token))
            return true;
    }
    return false;
}

} // namespace

QByteArray request(
    QByteArrayView verb, const QUrl& url, const QList<Header>& headers, QByteArrayView body, bool absolute)
{
    QByteArray target;
    if (absolute) {
        // User info and fragment stay out of the request line. The Host header is still written
        // below.
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without its brackets; they keep its colons apart from the port's, as
    // in "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    // The port is named only when it isn't the scheme's own: https with 443 gives "h", http with
    // 443 gives "h:443".
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray bytes;
    bytes.reserve(256 + body.size());
    bytes += verb;
    bytes += ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool agent = false;
    for (const auto& [name, value] : headers) {
        const QByteArray cleanName = oneLine(name);
        // Host and Content-Length are written here from the URL and the body, so the caller's
        // would be duplicates. The check is on the cleaned name, since removing line breaks joins
        // what they split: "Ho\nst" becomes "Host" and is dropped.
        if (cleanName.isEmpty() || cleanName.contains(':') || sameName(cleanName, "host")
            || sameName(cleanName, "content-length"))
            continue;
        agent = agent || sameName(cleanName, "user-agent");
        bytes += cleanName + ": " + oneLine(value) + "\r\n";
    }
    // What the network library sent before: some gateways turn away a request without one.
    if (!agent)
        bytes += "User-Agent: Mozilla/5.0\r\n";
    // A POST, PUT or PATCH without a body still says "Content-Length: 0"; a GET without one says
    // nothing.
    if (!body.isEmpty() || verb == "POST" || verb == "PUT" || verb == "PATCH")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n";
    bytes += body;
    return bytes;
}

ResponseReader::ResponseReader(bool toHead)
    : toHead_(toHead)
{
}

// Moves bytes up to the next newline into `line`. False means either that the line isn't whole
// yet, with all of `bytes` taken, or that it grew too long and the state is broken; callers tell
// these apart by state_.
bool ResponseReader::takeLine(QByteArrayView& bytes, QByteArray& line)
{
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype taken = end < 0 ? bytes.size() : end;
    if (line.size() + taken > maxHeadBytes) {
        state_ = State::broken;
        return false;
    }
    line.append(bytes.first(taken));
    if (end < 0) {
        bytes = {};
        return false;
    }
    bytes = bytes.sliced(end + 1);
    // Looked for in the gathered line rather than in `bytes`, as the carriage return may have come
    // with an earlier piece.
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// Reads head lines until the empty one; then decides how the body is framed.
bool ResponseReader::readHead(QByteArrayView& bytes)
{
    for (;;) {
        if (!takeLine(bytes, line_))
            return false;
        // Taking the line out leaves line_ empty for the next one.
        const QByteArray line = std::exchange(line_, {});
        if (line.isEmpty()) {
            // Blank lines before the status line are passed over.
            if (headBytes_.isEmpty())
                continue;
            break;
        }
        // takeLine() limits a single line; this limits all the lines together, counting the
        // newline added to each.
        if (headBytes_.size() + line.size() + 1 > maxHeadBytes) {
            state_ = State::broken;
            return false;
        }
        headBytes_ += line;
        headBytes_ += '\n';
    }
    // The head is whole: read it.
    const QList<QByteArray> lines = headBytes_.split('\n');
    // Emptied so that a head following an informational answer starts afresh; `lines` has its own
    // copies.
    headBytes_.clear();
    const QByteArrayView status = lines.value(0);
    // The shortest status line taken is "HTTP/1.1 200", 12 characters: the minor version at 7, a
    // space at 8, the code from 9 to 11. A reason may follow only after a space.
    if (!status.startsWith("HTTP/1.") || status.size() < 12 || status.at(8) != ' ') {
        state_ = State::broken;
        return false;
    }
    bool numeric = false;
    const int code = status.sliced(9, 3).toByteArray().toInt(&numeric);
    if (!numeric || code < 100 || code > 999 || (status.size() > 12 && status.at(12) != ' ')) {
        state_ = State::broken;
        return false;
    }
    const bool http10 = status.at(7) == '0';
    if (code >= 100 && code < 200) {
        // A switch of protocol is nothing this client asked for; other informational answers
        // come before the real one.
        if (code == 101)
            state_ = State::broken;
        // True with the state still at head: feed() calls again for the next head, so a 100
        // followed by a 200 yields only the 200.
        return state_ != State::broken;
    }
    head_ = Head {};
    head_.status = code;
    // HTTP/1.1 keeps the connection unless told otherwise, HTTP/1.0 closes it; a Connection field
    // below may change either.
    keepAlive_ = !http10;
    std::optional<qint64> length;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        // The newline after the last field leaves an empty piece at the end of the split.
        if (line.isEmpty())
            continue;
        if (const auto value = field(line, "content-type")) {
            const qsizetype semicolon = value->indexOf(';');
            head_.contentType
                = (semicolon < 0 ? *value : value->first(semicolon)).trimmed().toByteArray().toLower();
        } else if (const auto value = field(line, "location")) {
            head_.location = value->toByteArray();
        } else if (const auto value = field(line, "connection")) {
            if (hasToken(*value, "close"))
                keepAlive_ = false;
            else if (hasToken(*value, "keep-alive"))
                keepAlive_ = true;
        } else if (const auto value = field(line, "transfer-encoding")) {
            // Only chunked is read; this client asks for no other coding.
            if (!sameName(*value, "chunked")) {
                state_ = State::broken;
                return false;
            }
            chunked = true;
        } else if (const auto value = field(line, "content-length")) {
            bool ok = false;
            const qint64 parsed = value->toByteArray().toLongLong(&ok);
            // A repeated length is accepted when it agrees: 5 and 5 pass, 5 and 6 leave the body's
            // end unknown.
            if (!ok || parsed < 0 || (length && *length != parsed)) {
                state_ = State::broken;
                return false;
            }
            length = parsed;
        }
    }
    state_ = State::body;
    // These responses have no body whatever their fields say; waiting for the announced length of
    // a HEAD answer would never end.
    if (toHead_ || code == 204 || code == 304) {
        framing_ = Framing::none;
        state_ = State::done;
    } else if (chunked) {
        // Chunked framing goes before a Content-Length when both came.
        framing_ = Framing::chunked;
        chunkPart_ = ChunkPart::size;
    } else if (length) {
        framing_ = Framing::length;
        left_ = *length;
        if (left_ == 0)
            state_ = State::done;
    } else {
        framing_ = Framing::toClose;
        // Only the closing of the connection marks this body's end, so nothing can follow on it.
        keepAlive_ = false;
    }
    return true;
}

// Takes what belongs to the current body or chunk and leaves the rest in `bytes`. The piece is a
// view into the fed bytes, not a copy.
QByteArrayView ResponseReader::takeCounted(QByteArrayView& bytes)
{
    const qsizetype taken = qsizetype(std::min<qint64>(left_, bytes.size()));
    const QByteArrayView piece = bytes.first(taken);
    bytes = bytes.sliced(taken);
    left_ -= taken;
    return piece;
}

// Walks size line, data, line end and again, until a chunk of size 0 leads to the trailer. False
// means broken or that the sender wants no more; true sends feed() round again with whatever is
// left.
bool ResponseReader::readChunked(QByteArrayView& bytes, const std::function<bool(QByteArrayView)>& body)
{
    while (!bytes.isEmpty() && state_ == State::body) {
        switch (chunkPart_) {
        case ChunkPart::size: {
            if (!takeLine(bytes, line_))
                return state_ != State::broken;
            QByteArrayView size = line_;
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size = size.first(semicolon);
            size = size.trimmed();
            // Leading zeros are allowed; more than 15 digits after them could pass 2^63.
            qsizetype zeros = 0;
            // The last digit is kept even when it is zero, so "000" becomes "0", the closing
            // chunk, and not an empty size.
            while (zeros + 1 < size.size() && size.at(zeros) == '0')
                ++zeros;
            size = size.sliced(zeros);
            if (size.isEmpty() || size.size() > 15) {
                state_ = State::broken;
                return false;
            }
            qint64 value = 0;
            for (const char c : size) {
                const int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                    : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                       : -1;
                if (digit < 0) {
                    state_ = State::broken;
                    return false;
                }
                // Hexadecimal, digit by digit: "1a" gives 1, then 1 * 16 + 10 = 26.
                value = value * 16 + digit;
            }
            line_.clear();
            left_ = value;
            chunkPart_ = value == 0 ? ChunkPart::trailer : ChunkPart::data;
            break;
        }
        case ChunkPart::data: {
            const QByteArrayView piece = takeCounted(bytes);
            // Moved on before the sender is called, so the reader's place is right even when the
            // sender stops here.
            if (left_ == 0)
                chunkPart_ = ChunkPart::dataEnd;
            if (!body(piece))
                return false;
            break;
        }
        case ChunkPart::dataEnd:
            if (!takeLine(bytes, line_))
                return state_ != State::broken;
            // Only the line end may stand between a chunk's data and the next size; anything else
            // means the size was wrong. line_ is empty past this check and needs no clearing.
            if (!line_.isEmpty()) {
                state_ = State::broken;
                return false;
            }
            chunkPart_ = ChunkPart::size;
            break;
        case ChunkPart::trailer:
            if (!takeLine(bytes, line_))
                return state_ != State::broken;
            // Trailer fields are read and dropped; the empty line after them ends the response.
            if (line_.isEmpty())
                state_ = State::done;
            line_.clear();
            break;
        }
    }
    return state_ != State::broken;
}

ResponseReader::State ResponseReader::feed(
    QByteArrayView bytes, const std::function<bool(QByteArrayView)>& body)
{
    while (!bytes.isEmpty()) {
        switch (state_) {
        case State::head:
            if (!readHead(bytes))
                return state_;
            break;
        case State::body:
            switch (framing_) {
            case Framing::chunked:
                if (!readChunked(bytes, body))
                    return state_;
                break;
            case Framing::length: {
                const QByteArrayView piece = takeCounted(bytes);
                // Set before the call, so a sender that refuses the last piece still leaves the
                // response counted as whole.
                if (left_ == 0)
                    state_ = State::done;
                if (!body(piece))
                    return state_;
                break;
            }
            case Framing::toClose: {
                const QByteArrayView piece = bytes;
                bytes = {};
                if (!body(piece))
                    return state_;
                break;
            }
            case Framing::none:
                state_ = State::done;
                break;
            }
            break;
        case State::done:
            // Nothing may follow a response this client did not ask for.
            extra_ = true;
            return state_;
        case State::broken:
            return state_;
        }
    }
    return state_;
}

ResponseReader::State ResponseReader::closed()
{
    // Closing completes only a body framed by it. A head, a counted body or a chunked one cut off
    // midway keeps its state, which tells the caller that the response is incomplete.
    if (state_ == State::body && framing_ == Framing::toClose)
        state_ = State::done;
    keepAlive_ = false;
    return state_;
}

bool ResponseReader::reusable() const
{
    // Bytes past the end would be taken for the start of the next response, so they rule out reuse
    // too.
    return state_ == State::done && keepAlive_ && !extra_;
}

} // namespace tovanel::Http
