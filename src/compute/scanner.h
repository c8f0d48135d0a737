#pragma once

#include "base/detached.h"
#include "base/result.h"
#include "compute/chat_failure.h"
#include "compute/model_listing.h"
#include "compute/provider.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

class Compute;

// Asks a configured server which models it offers and merges the answer into the provider's model
// list; and tests whether a model reads pictures. Made over the model-access facade for each use;
// it keeps nothing of its own: states go into Compute's scans and probes, results into the
// settings. Main thread; only the transfers wait off it.
class Scanner {
public:
    // One model as a listing reports it.
    using Found = ListedModel;

    // The judgement of a picture-reading test: yes, no, or none with the reason it could not be made.
    struct Verdict {
        std::optional<ReadsImages> reads;
        // Empty unless there is no verdict.
        QString text;

        bool operator==(const Verdict&) const = default;
    };

    // Each request of a scan waits this long at most.
    static constexpr int requestTimeoutMs = 15'000;
    // A server that keeps saying there is more is asked for no more pages than this.
    static constexpr int maxPages = 50;

    explicit Scanner(Compute& compute);

    // Scans the provider's model list: the state goes to Compute::scans (scanning, then connected,
    // refused or unreachable), a successful listing is merged into the provider. An unknown id
    // does nothing.
    QCoro::Task<void> scan(QUuid provider);
    // A scan that runs to its end beside whatever asked for it: nothing waits for it or cancels it.
    static Detached scanAside(QPointer<Compute> compute, QUuid provider);

    // The picture-reading test of an offered model: asks it which number a picture shows and
    // stores the verdict in the entry's `tested`; while it runs, and when it cannot be made, the
    // state is in Compute::probes. A model that is not offered is left alone.
    QCoro::Task<void> probe(ModelRef ref);

    // Judges the answer to the picture-reading test for the drawn digits.
    static Verdict verdict(const QString& digits, const Result<QString, ChatFailure>& result);

    // A provider's model list after a listing: the found models in the server's order (one entry
    // for an id listed twice) keeping what the user set on known ones, then the enabled models
    // the listing left out, marked as not listed. Disabled models it left out are dropped.
    static QList<ModelEntry> merged(const QList<ModelEntry>& old, const QList<Found>& found);

private:
    static QCoro::Task<Result<QList<Found>, ChatFailure>> scanOpenAI(Provider provider);
    static QCoro::Task<Result<QList<Found>, ChatFailure>> scanAnthropic(Provider provider);

    // Held weakly: a scan still waiting for a server when the program closes ends quietly.
    QPointer<Compute> compute_;
};

} // namespace tovanel
