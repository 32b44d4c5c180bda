export function MeetingsPage(_: { ready: boolean }) {
    return null;
}
