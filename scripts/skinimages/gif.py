"""A small GIF89a writer: animated, looping, one palette, one transparent
colour. Frames are rows of (r, g, b, a) tuples, straight alpha; a pixel
under half opacity becomes transparent, the others are laid on white."""
import struct


def _flatten(pixel):
    r, g, b, a = pixel
    if a < 128:
        return None
    k = a / 255.0
    return tuple(int(round(c * k + 255 * (1 - k))) for c in (r, g, b))


def _palette(frames):
    """Colours of every frame, rounded coarser until 255 fit (index 0 is the
    transparent one)."""
    step = 1
    while True:
        seen = {}
        for frame in frames:
            for row in frame:
                for p in row:
                    c = _flatten(p)
                    if c is not None:
                        seen[tuple(min(255, (v // step) * step + step // 2) for v in c)] = True
        if len(seen) <= 255:
            return step, [(0, 0, 0)] + sorted(seen)
        step *= 2


def _lzw(indices, min_code_size):
    """The GIF flavour of LZW: variable code width up to 12 bits, LSB first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    width = min_code_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    run = ()
    for i in indices:
        grown = run + (i,)
        if grown in table:
            run = grown
            continue
        emit(table[run])
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(k,): k for k in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        run = (i,)
    if run:
        emit(table[run])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write(path, frames, delays_cs):
    """frames: equal-sized RGBA rows; delays in hundredths of a second."""
    h, w = len(frames[0]), len(frames[0][0])
    step, colours = _palette(frames)
    size_bits = max(1, (len(colours) - 1).bit_length())
    table = colours + [(0, 0, 0)] * ((1 << size_bits) - len(colours))
    lookup = {c: i for i, c in enumerate(colours) if i}
    data = bytearray(b'GIF89a')
    data += struct.pack('<HHBBB', w, h, 0x80 | (size_bits - 1), 0, 0)
    for c in table:
        data += bytes(c)
    data += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'
    for frame, delay in zip(frames, delays_cs):
        data += struct.pack('<BBBBHBB', 0x21, 0xF9, 4, (2 << 2) | 1, delay, 0, 0)
        data += struct.pack('<BHHHHB', 0x2C, 0, 0, w, h, 0)
        indices = []
        for row in frame:
            for p in row:
                c = _flatten(p)
                indices.append(0 if c is None else lookup[tuple(min(255, (v // step) * step + step // 2) for v in c)])
        min_code = max(2, size_bits)
        data.append(min_code)
        body = _lzw(indices, min_code)
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data.append(len(chunk))
            data += chunk
        data.append(0)
    data.append(0x3B)
    with open(path, 'wb') as out:
        out.write(bytes(data))
