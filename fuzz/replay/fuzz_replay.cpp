// One libFuzzer entry for the replay file's reader. What it reads must be
// what the writer would have written: the recording read is written again
// and must give the input's own bytes, all of them for a file with its end,
// up to the cut for one without.
#include "game/ReplayFormat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    replay::Recording recording;
    std::string error;
    if (!replay::read(data, size, recording, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    std::vector<std::uint8_t> again;
    replay::Writer writer;
    writer.header(recording.header, again);
    std::uint64_t from = 0;
    for (std::size_t i = 0; i < recording.checkpoints.size(); ++i) {
        const replay::Checkpoint& checkpoint = recording.checkpoints[i];
        if (checkpoint.pass < from || checkpoint.pass > recording.keys.size())
            std::abort();
        const bool end = recording.ended && i + 1 == recording.checkpoints.size();
        writer.piece(recording.keys.data() + from, static_cast<std::size_t>(checkpoint.pass - from), checkpoint.digest,
                     end, again);
        from = checkpoint.pass;
    }
    if (from != recording.keys.size() || again.size() > size || std::memcmp(again.data(), data, again.size()) != 0)
        std::abort();
    if (recording.ended && again.size() != size)
        std::abort();
    return 0;
}
