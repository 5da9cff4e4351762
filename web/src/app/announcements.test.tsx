import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useAnnouncements } from "../announcements/use-announcements";
import { AnnouncementNotice } from "../announcements/AnnouncementNotice";

const feed = (items: object[]) => new Response(JSON.stringify(items));

describe("the announcement notice", () => {
  it("shows the feed's text as text, offers the link only when there is one", () => {
    const onOpen = vi.fn();
    const announcement = { id: "a", title: "<b>Nouveau</b>", body: "<img src=x onerror=alert(1)>", date: new Date(0), url: null };
    const { container, rerender } = render(<AnnouncementNotice announcement={announcement} onOpen={onOpen} onDismiss={vi.fn()} />);
    expect(container.querySelector("img, b")).toBeNull();
    expect(screen.getByRole("status")).toHaveTextContent("<b>Nouveau</b> <img src=x onerror=alert(1)>");
    expect(screen.getAllByRole("button").map((b) => b.textContent?.trim())).toEqual(["Masquer l’annonce"]);
    rerender(<AnnouncementNotice announcement={{ ...announcement, url: "https://svc.test/n" }} onOpen={onOpen} onDismiss={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: "En savoir plus" }));
    expect(onOpen).toHaveBeenCalledWith("https://svc.test/n");
  });

  it("drops the answer of a fetch that a later address superseded, and hides a dismissed one for the run", async () => {
    const answers = new Map<string, (r: Response) => void>();
    const fetcher = vi.fn((url: string) => new Promise<Response>((resolve) => answers.set(url, resolve)));
    const { result, rerender } = renderHook(({ url }) => useAnnouncements(url, fetcher), { initialProps: { url: "https://old.test" } });
    rerender({ url: "https://new.test" });
    await act(async () => answers.get("https://new.test/announcements.json")!(feed([{ id: "new", title: "N", body: "n", date: 1 }])));
    await act(async () => answers.get("https://old.test/announcements.json")!(feed([{ id: "old", title: "O", body: "o", date: 2 }])));
    expect(result.current.announcement?.id).toBe("new");
    act(() => result.current.dismiss("new"));
    expect(result.current.announcement).toBeNull();
  });
});
