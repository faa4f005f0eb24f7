// Materials given whole in a file, kept by name and GUID for the references
// ({ name } or { <guid> }) that later material lists make to them.
#pragma once

#include "token_source.h"
#include "xfile_reader.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace xfile {

class MaterialPool {
public:
    // A later material of the same name or GUID hides the earlier one.
    void remember(const std::string& name, const GuidBytes* guid, const Material& m);

    // By name first, then by GUID; null when neither was given before.
    const Material* find(const std::string& name, const GuidBytes* guid) const;

private:
    std::vector<Material> pool_;
    std::unordered_map<std::string, size_t> byName_;
    std::map<GuidBytes, size_t> byGuid_;
};

}  // namespace xfile
