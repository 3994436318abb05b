"""Reads an X window dump of the screen and checks what terrax --gui shows:
the command window (its white text pane with the echoed commands in black)
in the lower part of the screen, and a view window above it: the view's
light grey (191, 191, 191) over a large area, crossed by the black lines of
the grid. Exit status 0 when all are there."""
import struct
import sys


def read_xwd(name):
    """The screen as rows of three byte strings: the red, green and blue of each pixel."""
    with open(name, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[15:18]
    ncolors = fields[19]
    start = header_size + ncolors * 12
    size = bits_per_pixel // 8
    if size not in (3, 4):
        raise SystemExit("unexpected dump: %d bits per pixel" % bits_per_pixel)

    # The byte of each colour within a pixel, from its mask and the byte order.
    def index(mask):
        shift = 0
        while mask and not mask & 1:
            mask >>= 1
            shift += 1
        byte = shift // 8
        return byte if byte_order == 0 else size - 1 - byte

    r, g, b = index(red_mask), index(green_mask), index(blue_mask)
    rows = []
    for y in range(height):
        row = data[start + y * bytes_per_line : start + y * bytes_per_line + width * size]
        rows.append((row[r::size], row[g::size], row[b::size]))
    return width, height, rows


def count(row, colour):
    """How many pixels of the row have the colour (grey levels only)."""
    table = bytes(1 if i == colour else 0 for i in range(256))
    bits = None
    for channel in row:
        word = int.from_bytes(channel.translate(table), "little")
        bits = word if bits is None else bits & word
    return bin(bits).count("1")


def main():
    width, height, rows = read_xwd(sys.argv[1])
    grey, white, black = 191, 255, 0
    grey_rows = [row for row in rows if count(row, grey) > width // 4]
    view_ink = sum(count(row, black) for row in grey_rows)
    lower = rows[height * 3 // 4 :]
    pane_white = sum(count(row, white) for row in lower)
    pane_ink = sum(count(row, black) for row in lower)
    print("view rows %d, grid pixels %d; command window white %d, text %d" % (len(grey_rows), view_ink, pane_white, pane_ink))
    ok = len(grey_rows) > height // 4 and view_ink > 2000 and pane_white > width * 40 and pane_ink > 200
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
