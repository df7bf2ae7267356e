/*
 * Recognises a transfer's start from the card's state just after a port write.
 */
#include "host/realtime/machine_time.h"

namespace host {

bool TransferStarts::started(const pc::Machine& pc, const pc::PortAccess& access) {
    const pc::DspTransfer& transfer = pc.card.transfer;
    // Nothing fetched yet and a first sample equal to the current one mean it has just begun.
    if (!access.write || access.port != pc.card.base + 0xC || !transfer.active || transfer.fetched != 0 ||
        transfer.firstSample != pc.now() / pc::outputSampleNs || transfer.firstSample == last) {
        return false;
    }
    last = transfer.firstSample;
    return true;
}

}  // namespace host
