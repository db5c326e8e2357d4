# Reads a binary PPM (P6) as ImageMagick's `import ... ppm:-` writes it, for the live scripts'
# looks at the screen: the width, the height and the RGB bytes, or None for no image.
def read_ppm(data):
    if not data:
        return None
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]
