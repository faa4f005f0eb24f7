/*
 * Appends materials to one vector and maps names and GUIDs to indexes in it, which stay valid when
 * the vector reallocates.
 */
#include "material_pool.h"

namespace xfile {

void MaterialPool::remember(const std::string& name, const GuidBytes* guid, const Material& m)
{
    pool_.push_back(m);
    if (!name.empty())
        byName_[name] = pool_.size() - 1;
    if (guid)
        byGuid_[*guid] = pool_.size() - 1;
}

// The result points into pool_, so use or copy it before the next remember(), which may move the
// elements.
const Material* MaterialPool::find(const std::string& name, const GuidBytes* guid) const
{
    if (!name.empty()) {
        auto it = byName_.find(name);
        if (it != byName_.end())
            return &pool_[it->second];
    }
    if (guid) {
        auto it = byGuid_.find(*guid);
        if (it != byGuid_.end())
            return &pool_[it->second];
    }
    return nullptr;
}

}  // namespace xfile
