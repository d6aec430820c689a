#pragma once
// Texture uploads shared by the passes.

/// Creates `texture` when it is 0, then fills it with `width` x `height` RGBA8 pixels (rows
/// tightly packed) and mipmaps, filtered linearly and clamped at the edges.
void UploadMipmappedRgba(unsigned& texture, int width, int height, const void* pixels);
