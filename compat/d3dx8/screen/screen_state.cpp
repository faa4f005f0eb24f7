// Saving, setting and putting back the device state of a 2D draw (sprites and
// text). A state the device cannot report is never put back.
#include "screen_state.h"

namespace compat_d3dx8 {

ScreenState::ScreenState(const ScreenStateTable& table)
    : table_(table), render_(table.render.size()), stages_(table.stages.size())
{
}

void ScreenState::apply(IDirect3DDevice8* device)
{
    const bool all = !table_.onlyChanges;
    for (size_t i = 0; i < table_.render.size(); ++i) {
        const RenderValue& s = table_.render[i];
        Saved& saved = render_[i];
        const bool ok = SUCCEEDED(device->GetRenderState(s.state, &saved.value));
        saved.restore = ok && (all || saved.value != s.value);
        if (all || saved.restore)
            device->SetRenderState(s.state, s.value);
    }
    for (size_t i = 0; i < table_.stages.size(); ++i) {
        const StageValue& s = table_.stages[i];
        Saved& saved = stages_[i];
        const bool ok = SUCCEEDED(device->GetTextureStageState(s.stage, s.type, &saved.value));
        saved.restore = ok && (all || saved.value != s.value);
        if (all || saved.restore)
            device->SetTextureStageState(s.stage, s.type, s.value);
    }
    // The vertex format is set whenever it cannot be read back.
    const bool shaderOk = SUCCEEDED(device->GetVertexShader(&shader_.value));
    const bool shaderDiffers = shader_.value != table_.vertexShader;
    shader_.restore = shaderOk && (all || shaderDiffers);
    if (all || !shaderOk || shaderDiffers)
        device->SetVertexShader(table_.vertexShader);
    texture_ = nullptr;
    textureSaved_ = SUCCEEDED(device->GetTexture(0, &texture_));
}

void ScreenState::restore(IDirect3DDevice8* device)
{
    if (textureSaved_) {
        device->SetTexture(0, texture_);
        if (texture_)
            texture_->Release(); // GetTexture added a reference
    }
    texture_ = nullptr;
    if (shader_.restore)
        device->SetVertexShader(shader_.value);
    for (size_t i = table_.stages.size(); i-- > 0;)
        if (stages_[i].restore)
            device->SetTextureStageState(table_.stages[i].stage, table_.stages[i].type, stages_[i].value);
    for (size_t i = table_.render.size(); i-- > 0;)
        if (render_[i].restore)
            device->SetRenderState(table_.render[i].state, render_[i].value);
}

} // namespace compat_d3dx8
