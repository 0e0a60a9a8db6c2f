"""Loose checks of a 320x200 mode 13h picture (palette indices), as the
show composes it: the title letters (index 69) in the top rows, the banner
(grey ramp indices) below them, nothing of the crawl's colours above the
horizon."""

WIDTH = 320
HEIGHT = 200
TITLE_COLOUR = 69
CRAWL_COLOURS = set(range(64, 72)) - {TITLE_COLOUR}


def rows_with(frame, colours):
    return [y for y in range(HEIGHT) if any(p in colours for p in frame[y * WIDTH:(y + 1) * WIDTH])]


def loose_checks(frame):
    """(ok, description) pairs."""
    # A crawl line of colour 70 is shaded with 69: below the horizon that
    # index belongs to the crawl.
    title_rows = [y for y in rows_with(frame, {TITLE_COLOUR}) if y < HEIGHT // 2]
    checks = [(bool(title_rows) and max(title_rows) < 60 and len(title_rows) >= 12,
               "title letters in the top rows (%s)" % _span(title_rows))]
    top = frame[:60 * WIDTH]
    banner = sum(1 for p in top if 1 <= p <= 63)
    checks.append((banner > 100, "banner pixels under the title (%d)" % banner))
    crawl_rows = rows_with(frame, CRAWL_COLOURS)
    checks.append((all(y >= HEIGHT // 2 for y in crawl_rows),
                   "crawl below the horizon only (%s)" % _span(crawl_rows)))
    return checks


def _span(rows):
    return "rows %d-%d" % (min(rows), max(rows)) if rows else "no rows"
